/*
 * Checks how account-related records decode and encode, from a full user inside an identity answer
 * down to a single token. Most tests feed JSON to decoded or faultOf and compare either the
 * resulting members or the exact kind and path of the fault. Two builder functions supply a
 * complete answer that tests change one key at a time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "parlon/Account.h"
#include "parlon/AccountAuthenticationToken.h"
#include "parlon/AppVersion.h"
#include "parlon/IdentityResponse.h"
#include "parlon/SubscriptionData.h"
#include "parlon/UpdateInfo.h"
#include "parlon/User.h"

namespace parlon::test {
namespace {

// Holds every key that User requires, so a test that breaks one key knows that any fault comes
// from its own change. The location leaves out via and target, which are optional.
Json userAnswer() {
    return {{"id", 42},
            {"username", "ada"},
            {"email", "ada@example.test"},
            {"status", 1},
            {"confirm", 1},
            {"registeredAt", 1600000000},
            {"lastLoggedAt", 1700000000},
            {"confirmedEmailAt", 1600000100},
            {"shareUrl", "https://example.test/r/ada"},
            {"default",
             {{"protocol", "wg"},
              {"location",
               {{"region", "de-fra"},
                {"name", "Frankfurt"},
                {"description", "Germany"},
                {"priority", 1},
                {"countryCode", "DE"},
                {"latitude", "50.1"},
                {"longitude", "8.7"},
                {"networkLoad", "12"},
                {"type", 0}}}}},
            {"subscription",
             {{"name", "Premium"},
              {"infinity", 0},
              {"today", 1700000500},
              {"status", 1},
              {"startTime", 1600000000},
              {"endTime", 1800000000}}}};
}

Json identityAnswer() {
    return {{"accessToken", "access-1"}, {"refreshToken", "refresh-1"}, {"user", userAnswer()}};
}

// Each row breaks at most one key of a valid user and names the fault expected for it. Null, a
// missing key, a wrong type and a fractional integer each give a distinct kind.
TEST(UserTest, DecodesStrictlyAndFailsWhatHoldsIt) {
    const struct {
        const char* name;
        std::function<void(Json&)> change;
        std::optional<Fault> userFault;
    } cases[] = {
        {"complete", [](Json&) {}, std::nullopt},
        {"status outside the account's cases", [](Json& u) { u["status"] = 2; }, std::nullopt},
        {"null confirmedEmailAt", [](Json& u) { u["confirmedEmailAt"] = nullptr; },
         Fault{Kind::valueNotFound, "confirmedEmailAt"}},
        {"fractional startTime", [](Json& u) { u["subscription"]["startTime"] = 1.5; },
         Fault{Kind::dataCorrupted, "subscription.startTime"}},
        {"id as text", [](Json& u) { u["id"] = "42"; }, Fault{Kind::typeMismatch, "id"}},
        {"numeric latitude of the default location",
         [](Json& u) { u["default"]["location"]["latitude"] = 1; },
         Fault{Kind::typeMismatch, "default.location.latitude"}},
        {"no subscription", [](Json& u) { u.erase("subscription"); },
         Fault{Kind::keyNotFound, "subscription"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Json identity = identityAnswer();
        // The change is made inside the identity answer, so the same broken user can be decoded
        // both alone and as a nested value.
        row.change(identity["user"]);
        EXPECT_EQ(faultOf<User>(identity["user"]), row.userFault);
        std::optional<Fault> identityFault;
        // The outer record must report the same kind with a longer path: subscription.startTime
        // becomes user.subscription.startTime. A row without a user fault expects none here
        // either.
        if (row.userFault) identityFault = Fault{row.userFault->kind, "user." + row.userFault->codingPath};
        EXPECT_EQ(faultOf<IdentityResponse>(identity), identityFault);
    }
    // The table shows only that status 2 causes no fault; this shows that the value is also kept
    // unchanged.
    Json user = userAnswer();
    user["status"] = 2;
    EXPECT_EQ(decoded<User>(user).status, 2);
}

// Goes from JSON to records and back, checking a few members on the way so that two matching
// mistakes in decode and encode cannot cancel out unnoticed for them.
TEST(UserTest, SurvivesARoundTrip) {
    const auto identity = decoded<IdentityResponse>(identityAnswer());
    EXPECT_EQ(identity.accessToken, "access-1");
    EXPECT_EQ(identity.refreshToken, "refresh-1");
    EXPECT_EQ(identity.user.default_.location.region, "de-fra");
    EXPECT_EQ(identity.user.subscription.today, 1700000500);

    const auto json = encoded(identity.user);
    // Compares a vector, so the order of the keys counts as well as their names.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "username", "email", "status", "confirm",
                                                      "registeredAt", "lastLoggedAt", "confirmedEmailAt",
                                                      "shareUrl", "default", "subscription"}));
    EXPECT_EQ(keysOf(json["subscription"]),
              (std::vector<std::string>{"name", "infinity", "today", "status", "startTime", "endTime"}));
    // Since the sample location has no via or target, equality also requires that encoding adds no
    // such keys, not even as null.
    EXPECT_EQ(Json(json), userAnswer());
    EXPECT_EQ(encoded(decoded<User>(Json(json))), json);
    EXPECT_EQ(Json(encoded(identity)), identityAnswer());
}

// Account turns the integers that User keeps raw into cases: status 1 is active and confirm 0 is
// required. The referralLink member is filled from the shareUrl key.
TEST(AccountTest, MapsStatusAndConfirmation) {
    const auto account = decoded<Account>(
        R"({"id":1,"username":"ada","email":"a@x.test","status":1,"confirm":0,"shareUrl":"https://r"})");
    EXPECT_EQ(account.status, AccountState::active);
    EXPECT_EQ(account.emailConfirmation, EmailConfirmation::required);
    EXPECT_EQ(account.referralLink, "https://r");

    // Status 2 has no case, so it is corrupted data here rather than a wrong type.
    EXPECT_EQ(
        faultOf<Account>(R"({"id":1,"username":"a","email":"e","status":2,"confirm":0,"shareUrl":"s"})"),
        (Fault{Kind::dataCorrupted, "status"}));
    EXPECT_EQ(
        faultOf<Account>(R"({"id":1,"username":"a","email":"e","status":1,"confirm":"1","shareUrl":"s"})"),
        (Fault{Kind::typeMismatch, "confirm"}));
    // The member's own name is not accepted as a key, so shareUrl counts as missing.
    EXPECT_EQ(
        faultOf<Account>(R"({"id":1,"username":"a","email":"e","status":1,"confirm":1,"referralLink":"s"})"),
        (Fault{Kind::keyNotFound, "shareUrl"}));
}

// The two times have distinct fractional values, so swapping the keys or cutting to integers would
// show.
TEST(SubscriptionDataTest, TimesAreFloatingPointUnderTheirOwnKeys) {
    const auto data = decoded<SubscriptionData>(
        R"({"id":3,"name":"Premium","expiry_time":2.25,"start_time":1.5,"status":1,"infinity":1})");
    EXPECT_DOUBLE_EQ(data.startTime, 1.5);
    EXPECT_DOUBLE_EQ(data.endTime, 2.25);
    EXPECT_EQ(data.status, SubscriptionStatus::active);
    EXPECT_EQ(data.lifetime, SubscriptionLifetime::infinite);
    // The whole number 2 under expiry_time is accepted as floating point: it is read before
    // start_time, yet the fault is for the missing key.
    EXPECT_EQ(faultOf<SubscriptionData>(
                  R"({"id":3,"name":"P","expiry_time":2,"startTime":1,"status":1,"infinity":1})"),
              (Fault{Kind::keyNotFound, "start_time"}));
    // Status is read before infinity, so reporting infinity also shows that status 0 is a valid
    // case.
    EXPECT_EQ(faultOf<SubscriptionData>(
                  R"({"id":3,"name":"P","expiry_time":2,"start_time":1,"status":0,"infinity":2})"),
              (Fault{Kind::dataCorrupted, "infinity"}));
}

TEST(AppVersionTest, UpdateIsReadBeforeVersionAndBothAreRequired) {
    const auto version = decoded<AppVersion>(R"({"version":7,"update":1})");
    EXPECT_EQ(version.lastVersion, 7);
    EXPECT_EQ(version.update, UpdateSchema::force);
    EXPECT_EQ(decoded<AppVersion>(R"({"version":7,"update":0})").update, UpdateSchema::regular);
    // "update" is read first, so its fault is the one reported.
    EXPECT_EQ(faultOf<AppVersion>(R"({"version":"7","update":2})"), (Fault{Kind::dataCorrupted, "update"}));
    // As with Account, the member name lastVersion does not work as a key.
    EXPECT_EQ(faultOf<AppVersion>(R"({"lastVersion":7,"update":1})"), (Fault{Kind::keyNotFound, "version"}));
}

// An empty list of urls is valid even though the key is required. Comparing the dumped text checks
// the order of the links and of the keys together.
TEST(SmallAccountRecordsTest, UpdateLinksKeepTheirOrderAndTheTokenIsText) {
    EXPECT_EQ(decoded<UpdateInfo>(R"({"urls":[],"version":3})").urls, std::vector<std::string>{});
    const auto info = decoded<UpdateInfo>(R"({"urls":["https://a","https://b"],"version":3})");
    EXPECT_EQ(encoded(info).dump(), R"({"urls":["https://a","https://b"],"version":3})");
    EXPECT_EQ(decoded<AccountAuthenticationToken>(R"({"token":"t"})").token, "t");
    EXPECT_EQ(faultOf<AccountAuthenticationToken>(R"({"token":1})"), (Fault{Kind::typeMismatch, "token"}));
}

}  // namespace
}  // namespace parlon::test
