/*
 * Checks the event records, the phone login records and two very small answers against their exact
 * wire form. Most cases go both ways: text is decoded, then the value is encoded and its dump
 * compared with a literal, which also fixes member order and number format. Lists of events and
 * the empty answer are decoded inside the data envelope too, because a fault in the payload has to
 * fail the envelope.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "bedrune/EncodableType.h"
#include "codrel/DataResponse.h"
#include "parlon/EmptyResponse.h"
#include "parlon/Event.h"
#include "parlon/EventType.h"
#include "parlon/ExistResponse.h"
#include "parlon/LoginWithPhoneInput.h"
#include "parlon/PhoneVerificationResponse.h"

namespace parlon::test {
namespace {

// No integer is refused: numbers without a named kind map to unknown, and rawValue() still gives
// the original, so 7 comes back as 7.
TEST(EventTypeTest, EveryIntegerGivesAKind) {
    const struct {
        std::int64_t raw;
        EventType::Kind kind;
    } cases[] = {
        {1, EventType::Kind::accountSubscriptionChanged},
        {2, EventType::Kind::slotSubscriptionChanged},
        {3, EventType::Kind::locationsAndConfigsChanged},
        {7, EventType::Kind::unknown},
        {0, EventType::Kind::unknown},
        {-1, EventType::Kind::unknown},
    };
    for (const auto& row : cases) {
        const EventType type(row.raw);
        EXPECT_EQ(type.kind(), row.kind) << row.raw;
        EXPECT_EQ(type.rawValue(), row.raw);
    }
    EXPECT_EQ(EventType(7), EventType::unknown(7));
    EXPECT_EQ(EventType(2), EventType::slotSubscriptionChanged());
    // Both carry the number 1, yet they differ: equality looks at the kind and not just the raw
    // value.
    EXPECT_NE(EventType::unknown(1), EventType::accountSubscriptionChanged());
}

TEST(EventTest, DecodesEventsAndFailsTheWholeList) {
    // Written without spaces and in the encoder's member order, because the dump below is compared
    // with this text character by character.
    const std::string valid = R"({"id":5,"type":7,"name":"n","created_at":100,"expired_at":200})";
    const auto event = decoded<Event>(valid);
    EXPECT_EQ(event.type, EventType::unknown(7));
    // Type 7 has no named kind but is written back as 7, so an event of an unknown type survives
    // the round trip.
    EXPECT_EQ(encoded(event).dump(), valid);

    // In the second row the first event is valid and the second is not. The list still fails as a
    // whole, with a path that starts at the bad entry, "[1].type".
    const struct {
        const char* name;
        std::string list;
        std::optional<Fault> fault;
    } cases[] = {
        {"known kinds", "[" + valid + R"(,{"id":6,"type":1,"name":"m","created_at":1,"expired_at":2}])",
         std::nullopt},
        {"type as text", "[" + valid + R"(,{"id":6,"type":"1","name":"m","created_at":1,"expired_at":2}])",
         Fault{Kind::typeMismatch, "[1].type"}},
        {"no expired_at", R"([{"id":6,"type":1,"name":"m","created_at":1}])",
         Fault{Kind::keyNotFound, "[0].expired_at"}},
        {"created_at as text", R"([{"id":6,"type":1,"name":"m","created_at":"1","expired_at":2}])",
         Fault{Kind::typeMismatch, "[0].created_at"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(faultOf<std::vector<Event>>(row.list), row.fault);
        // The envelope must decode exactly when the bare list does, so a bad event is not hidden
        // behind an empty or shortened list.
        const auto enveloped =
            platform::json::decode<codrel::DataResponse<std::vector<Event>>>(R"({"data":)" + row.list + "}");
        EXPECT_EQ(enveloped.has_value(), !row.fault.has_value());
    }
    // Relies on the first row being the valid two-event list; a row inserted before it would break
    // this part.
    const auto events = decoded<std::vector<Event>>(cases[0].list);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type.kind(), EventType::Kind::accountSubscriptionChanged);
}

TEST(PhoneVerificationResponseTest, TimesAreNumbersAndTheTTLKeyIsTokenTtl) {
    const auto answer = decoded<PhoneVerificationResponse>(
        R"({"token":"t","phone":"+491","nextRequestTimeout":60,"tokenTtl":300.5})");
    EXPECT_DOUBLE_EQ(answer.nextRequestTimeout, 60.0);
    EXPECT_DOUBLE_EQ(answer.tokenTTL, 300.5);
    // The field is a floating-point number, so the integer 60 that was read is written as 60.0.
    EXPECT_EQ(encoded(answer).dump(),
              R"({"token":"t","phone":"+491","nextRequestTimeout":60.0,"tokenTtl":300.5})");
    // Keys are case-sensitive: "tokenTTL", the field's own spelling, leaves "tokenTtl" missing.
    EXPECT_EQ(faultOf<PhoneVerificationResponse>(
                  R"({"token":"t","phone":"+491","nextRequestTimeout":60,"tokenTTL":300})"),
              (Fault{Kind::keyNotFound, "tokenTtl"}));
    EXPECT_EQ(faultOf<PhoneVerificationResponse>(
                  R"({"token":"t","phone":"+491","nextRequestTimeout":"60","tokenTtl":300})"),
              (Fault{Kind::typeMismatch, "nextRequestTimeout"}));
}

TEST(LoginWithPhoneInputTest, GivesExactlyTokenAndCode) {
    // Checked at compile time, so losing the conformance stops the build before any test runs.
    static_assert(bedrune::EncodableType<LoginWithPhoneInput>);
    const LoginWithPhoneInput input{.token = "verification", .code = "123456"};
    EXPECT_EQ(input.encode(), (Json{{"token", "verification"}, {"code", "123456"}}));
    // The comparison above ignores member order; this one fixes it as token, then code. Sorted
    // keys would put code first.
    EXPECT_EQ(encoded(input).dump(), R"({"token":"verification","code":"123456"})");
    EXPECT_EQ(decoded<LoginWithPhoneInput>(R"({"token":"a","code":"b"})").code, "b");
}

TEST(SmallAnswersTest, EmptyTakesAnyValueAndExistNeedsABoolean) {
    // One sample each of null, an empty object, a filled object, an array and a number.
    for (const char* text : {"null", "{}", R"({"a":1})", "[1]", "0"}) {
        EXPECT_EQ(faultOf<EmptyResponse>(text), std::nullopt) << text;
    }
    // A null "data" is enough for an empty answer, but the key itself has to be there: the next
    // check leaves it out and the envelope fails.
    EXPECT_TRUE(platform::json::decode<codrel::DataResponse<EmptyResponse>>(R"({"data":null})").has_value());
    EXPECT_FALSE(
        platform::json::decode<codrel::DataResponse<EmptyResponse>>(R"({"success":true})").has_value());

    EXPECT_TRUE(decoded<ExistResponse>(R"({"exist":true})").exist);
    EXPECT_EQ(encoded(ExistResponse{.exist = false}).dump(), R"({"exist":false})");
    EXPECT_EQ(faultOf<ExistResponse>("{}"), (Fault{Kind::keyNotFound, "exist"}));
    // The number 1 is not taken as true.
    EXPECT_EQ(faultOf<ExistResponse>(R"({"exist":1})"), (Fault{Kind::typeMismatch, "exist"}));
}

}  // namespace
}  // namespace parlon::test
