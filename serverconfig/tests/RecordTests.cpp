/*
 * Pins down the JSON forms of the records against literal texts: the keys a decode insists on, the
 * keys an encode writes, and the numbers and names under which a GorvathError crosses into a
 * platform error. Encoded strings are parsed again before they are compared, so key order does not
 * matter. The tests depend on no order among themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "gorvath/GorvathError.h"
#include "gorvath/StoredCredential.h"
#include "gorvath/VPNServer.h"
#include "gorvath/WireGuardResponse.h"
#include "nlohmann/json.hpp"
#include "platform/json/Json.h"

namespace gorvath {
namespace {

// Has no braces, so a row can close it at once or append a member first, as the row with
// `,"addresses":null}` does.
const char* const kRequired =
    R"("username":"u","password":"p","region":"de-fra","regionName":"","regionDescription":"","type":0,"protocol":"udp","port":0)";

TEST(RecordTest, ServerRecordDecoding) {
    struct Row {
        const char* name;
        std::string json;
        bool decodes;
    };
    const Row rows[] = {
        {.name = "only the required keys", .json = std::string("{") + kRequired + "}", .decodes = true},
        {.name = "addresses null", .json = std::string("{") + kRequired + R"(,"addresses":null})", .decodes = true},
        {.name = "type missing",
         .json = R"({"username":"u","password":"p","region":"r","regionName":"","regionDescription":"","protocol":"udp","port":0})",
         .decodes = false},
        {.name = "port as text",
         .json = R"({"username":"u","password":"p","region":"r","regionName":"","regionDescription":"","type":0,"protocol":"udp","port":"443"})",
         .decodes = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto decoded = platform::json::decode<VPNServer>(row.json);
        ASSERT_EQ(decoded.has_value(), row.decodes);
        // The assertion above has already matched the outcome with the row, so a row that ends
        // here was meant to fail.
        if (!decoded) continue;
        EXPECT_FALSE(decoded->addresses.has_value());
        // An unset optional is left out of the encoded object, so a null that was read does not
        // come back as a null.
        EXPECT_FALSE(nlohmann::json::parse(*platform::json::encodeString(*decoded)).contains("addresses"));
    }
}

// `addresses` stays unset here and is therefore not among the sixteen. Fields that were never
// assigned are still written, as "" or [], so a further key that is written unconditionally
// changes this count.
TEST(RecordTest, RecordMadeWithTheRequiredFieldsEncodesAllSixteenKeys) {
    VPNServer server;
    server.username = "u";
    server.password = "p";
    server.region = "r";
    server.protocol = "tcp";
    const auto json = nlohmann::json::parse(*platform::json::encodeString(server));
    EXPECT_EQ(json.size(), 16u);
    EXPECT_EQ(json["config"], "");
    EXPECT_EQ(json["dnsGuard"], nlohmann::json::array());
    EXPECT_EQ(json["publicKey"], "");
}

TEST(RecordTest, WireGuardAnswerNeedsEveryDataMemberAndIgnoresOthers) {
    // `dns` is the one member of `data` left out here, so it alone causes the failure.
    EXPECT_FALSE(platform::json::decode<WireGuardResponse>(
                     R"({"data":{"publicKey":"k","endpoint":"e","port":51820,"address":"10.0.0.2/32"}})")
                     .has_value());
    const auto decoded = platform::json::decode<WireGuardResponse>(
        R"({"success":true,"extra":[1],"data":{"publicKey":"k","endpoint":"e","port":51820,"dns":["10.0.0.1"],"address":"a"}})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->data.port, 51820);
    EXPECT_EQ(decoded->data.dns, std::vector<std::string>{"10.0.0.1"});
}

TEST(RecordTest, StoredCredentialHasExactlyTwoMembersEvenWithAnEmptyPassword) {
    const parlon::Credential credential{.username = "user", .password = ""};
    const auto json = nlohmann::json::parse(*platform::json::encodeString(StoredCredential{credential}));
    // The nested pairs build an object, and comparing it whole rules out a third key. The empty
    // password must appear as "" rather than be dropped.
    EXPECT_EQ(json, (nlohmann::json{{"username", "user"}, {"password", ""}}));
    const auto back = platform::json::decode<parlon::Credential>(json.dump());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->username, "user");
}

TEST(RecordTest, GorvathErrorTravelsWithItsPositionAndName) {
    for (const GorvathError error : platform::allCases<GorvathError>()) {
        const auto bridged = makeError(error);
        EXPECT_EQ(bridged.domain(), "Gorvath.GorvathError");
        EXPECT_EQ(bridged.code(), static_cast<std::int64_t>(error));
        EXPECT_EQ(bridged.description(), rawValue(error));
    }
    // The loop compares codes with the enum itself and would still pass if the cases were
    // reordered; this literal catches a shift in position.
    EXPECT_EQ(makeError(GorvathError::emptySelf).code(), 6);
}

}  // namespace
}  // namespace gorvath
