/*
 * Checks how JSON dictionaries and bytes turn into typed values and back, and how dates of the
 * form "Sun, 06 Nov 1994 08:49:37 +0000" are written and read. Decoding hands its result to a
 * completion handler or returns an optional. The tests keep the handler's result in a local
 * captured by reference and read it right after the call, so the handler has to run before the
 * call returns. Event supplies the decoders and LoginInput the two ways of encoding, whose outputs
 * differ in member order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bedrune/EncodableType.h"
#include "bedrune/Iso8601Full.h"
#include "bedrune/JSONCoding.h"
#include "bedrune/JSONDecodable.h"
#include "platform/json/DecodingError.h"

namespace bedrune {
namespace {

using namespace std::chrono_literals;
using platform::json::DecodingContext;

struct Event {
    static constexpr std::string_view kTypeName = "Event";
    std::string name;
    std::chrono::system_clock::time_point date;

    // Reads the name alone and leaves the date at the clock's epoch, so a record without a date
    // still decodes.
    static Event decode(const DecodingContext& c) {
        return Event{.name = c.required<std::string>("name"), .date = {}};
    }
    // Hands the date member to iso8601Full::decodeDate, so this decoder needs both members to be
    // present.
    static Event decodeWithDates(const DecodingContext& c) {
        return Event{.name = c.required<std::string>("name"),
                     .date = c.required("date", iso8601Full::decodeDate)};
    }
    // Built from a dictionary, as the backend's models are.
    static std::optional<Event> init(const JSONDictionary& json) {
        // Stays empty when decoding fails, because the handler moves a value in only on success.
        // The error is dropped here, so callers learn that it failed but not why.
        std::optional<Event> event;
        fromJSON<Event>(json, [&event](DecodeResult<Event> result) {
            if (result) event = std::move(*result);
        });
        return event;
    }
};
static_assert(JSONDecodable<Event>);

struct LoginInput {
    std::string token;
    double code;
    // The two overloads feed different paths: the dictionary comes out with its keys sorted, while
    // the ObjectEncoder writes fields in the order of the calls. Both have to list the same
    // members.
    JSONDictionary encode() const { return {{"token", token}, {"code", code}}; }
    void encode(platform::json::ObjectEncoder& e) const { e.field("token", token).field("code", code); }
};
static_assert(EncodableType<LoginInput>);

const auto kSunday = std::chrono::system_clock::from_time_t(784111777);  // 1994-11-06 08:49:37 UTC

TEST(JSONCodingTest, ADictionaryJSONCannotCarryNeverReachesTheDecoder) {
    // JSON has no form for NaN or infinity, the bytes ff and fe occur nowhere in valid UTF-8, and
    // an array is not an object. In the infinite case the name is valid, so Event::decode would
    // succeed if it were reached.
    const std::vector<std::pair<const char*, JSONDictionary>> cases{
        {"not a number", {{"name", std::numeric_limits<double>::quiet_NaN()}}},
        {"infinite", {{"name", "x"}, {"n", std::numeric_limits<double>::infinity()}}},
        {"text that is not UTF-8", {{"name", std::string("\xff\xfe")}}},
        {"not an object", JSONDictionary::array({1, 2})},
    };
    for (const auto& [name, dictionary] : cases) {
        SCOPED_TRACE(name);
        int decoderCalls = 0;
        int completions = 0;
        // Wraps the real decoder only to count its calls; a count of zero shows that the
        // dictionary was refused before decoding began.
        const JSONDecoder<Event> decoder = [&decoderCalls](const DecodingContext& c) {
            ++decoderCalls;
            return Event::decode(c);
        };
        fromJSON<Event>(dictionary, decoder, [&completions](DecodeResult<Event> result) {
            ++completions;
            // The assertion leaves the handler early if there is a value, since the error may be
            // read only from a failed result.
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().domain(), "Cannot decode response to Event");
            EXPECT_EQ(result.error().code(), 100500);
        });
        EXPECT_EQ(decoderCalls, 0);
        EXPECT_EQ(completions, 1);
    }
}

TEST(JSONCodingTest, DecodesWithTheCallersDecoder) {
    const JSONDictionary json{{"name", "launch"}, {"date", "Sun, 06 Nov 1994 08:49:37 +0000"}};
    // The outer optional tells a handler that did not run from one that received a failure.
    std::optional<DecodeResult<Event>> outcome;
    fromJSON<Event>(json, JSONDecoder<Event>(Event::decodeWithDates),
                    [&outcome](DecodeResult<Event> result) { outcome = std::move(result); });
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value()) << outcome->error().description();
    EXPECT_EQ((*outcome)->name, "launch");
    EXPECT_EQ((*outcome)->date, kSunday);
}

TEST(JSONCodingTest, PassesTheDecodersErrorOn) {
    std::optional<DecodeResult<Event>> outcome;
    // This overload takes no decoder argument. The only member is title, so the required name is
    // missing and the decoder's keyNotFound has to arrive unchanged, not wrapped in another
    // domain.
    fromJSON<Event>(JSONDictionary{{"title", "x"}},
                    [&outcome](DecodeResult<Event> result) { outcome = result; });
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->has_value());
    EXPECT_TRUE(
        outcome->error().is(platform::json::kDecodingErrorDomain,
                            static_cast<std::int64_t>(platform::json::DecodingErrorKind::keyNotFound)));
    EXPECT_FALSE(Event::init(JSONDictionary{{"title", "x"}}).has_value());
    EXPECT_EQ(Event::init(JSONDictionary{{"name", "y"}})->name, "y");
}

TEST(JSONCodingTest, FromJSONDataGivesNothingForAMismatch) {
    const auto bytes = [](std::string_view text) { return JSONData(text.begin(), text.end()); };
    // A member of the wrong type and text that does not parse both come back as an empty optional;
    // this overload does not say which it was.
    EXPECT_FALSE(fromJSONData<Event>(bytes(R"({"name": 5})")).has_value());
    EXPECT_FALSE(fromJSONData<Event>(bytes("not json")).has_value());
    EXPECT_EQ(fromJSONData<Event>(bytes(R"({"name": "z"})"))->name, "z");
}

// A valid record whose one unknown member is nested 50,000 levels deep (about 100 KB) once crashed
// the process: the record decoded, and the copy of the member that the models then made recursed
// past the stack. It must be refused where the text is read, with the path of the deep member.
TEST(JSONCodingTest, ARecordWithAMemberNestedTooDeeplyIsRefusedWhereItIsRead) {
    // The name is valid and comes first, so only the depth of extra can cause the failure.
    const std::string text =
        R"({"name": "deep", "extra": )" + std::string(50000, '[') + std::string(50000, ']') + "}";
    std::optional<DecodeResult<Event>> outcome;
    fromJSONData<Event>(JSONData(text.begin(), text.end()), defaultJSONDecoder<Event>(),
                        [&outcome](DecodeResult<Event> result) { outcome = std::move(result); });
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->has_value());
    EXPECT_TRUE(
        outcome->error().is(platform::json::kDecodingErrorDomain,
                            static_cast<std::int64_t>(platform::json::DecodingErrorKind::dataCorrupted)));
    const auto* payload = outcome->error().as<platform::json::DecodingError>();
    ASSERT_NE(payload, nullptr);
    // Each array level adds [0] to the path, so only its start is compared and the exact depth of
    // refusal stays open. The message is cut to 40 characters because the path can be very long.
    EXPECT_TRUE(payload->codingPath.starts_with("extra[0][0]")) << payload->codingPath.substr(0, 40);
}

TEST(JSONCodingTest, PreparesCompactOrIndentedData) {
    const JSONDictionary json{{"a", 1}};
    EXPECT_EQ(prepareJSONString(json, false), R"({"a":1})");
    EXPECT_EQ(prepareJSONString(json, true), "{\n  \"a\": 1\n}");
    EXPECT_EQ(prepareJSONData(json, false), (JSONData{'{', '"', 'a', '"', ':', '1', '}'}));
    // Indentation makes no difference to failure: NaN gives no data, and neither does c3, a lead
    // byte that lacks its continuation byte.
    EXPECT_FALSE(prepareJSONData({{"a", std::nan("")}}, true).has_value());
    EXPECT_FALSE(prepareJSONString({{"a", std::string("\xc3")}}, false).has_value());
}

TEST(JSONCodingTest, EncodableTypeWritesItsDictionary) {
    // Goes through the dictionary, so code precedes token although LoginInput lists token first.
    EXPECT_EQ(toJSONString(LoginInput{"t", 1.5}), R"({"code":1.5,"token":"t"})");
    EXPECT_FALSE(toJSONData(LoginInput{"t", std::nan("")}).has_value());
}

TEST(JSONCodingTest, EncodingCallsExactlyOneHandler) {
    struct Case {
        LoginInput input;
        bool succeeds;
    };
    // One row can be encoded and one cannot, so each handler is seen both called once and left
    // alone.
    for (const auto& row : {Case{{"t", 2.0}, true}, Case{{"t", std::nan("")}, false}}) {
        int successes = 0;
        int failures = 0;
        toJSONData(
            row.input, JSONEncoder{}, [&successes](JSONData) { ++successes; },
            [&failures](const platform::Error&) { ++failures; });
        EXPECT_EQ(successes, row.succeeds ? 1 : 0);
        EXPECT_EQ(failures, row.succeeds ? 0 : 1);
    }
    const auto compact = toJSONData(LoginInput{"t", 2.0}, JSONEncoder{});
    // With a JSONEncoder the fields keep their call order, and the double 2.0 keeps its fraction
    // instead of becoming 2.
    EXPECT_EQ(std::string(compact->begin(), compact->end()), R"({"token":"t","code":2.0})");
    const auto pretty = toJSONData(LoginInput{"t", 2.0}, JSONEncoder{.prettyPrinted = true});
    EXPECT_THAT(std::string(pretty->begin(), pretty->end()), ::testing::HasSubstr("\n  \"token\": \"t\",\n"));
}

TEST(Iso8601FullTest, FormatsWholeSecondsAsAnHttpDateInUtc) {
    EXPECT_EQ(iso8601Full::format(kSunday), "Sun, 06 Nov 1994 08:49:37 +0000");
    // Fractions of a second are cut off, not rounded: 37.999 seconds still prints as 37.
    EXPECT_EQ(iso8601Full::format(kSunday + 999ms), "Sun, 06 Nov 1994 08:49:37 +0000");
    EXPECT_EQ(iso8601Full::format(std::chrono::system_clock::from_time_t(0)),
              "Thu, 01 Jan 1970 00:00:00 +0000");
}

TEST(Iso8601FullTest, ParsesNumericZonesAndGMT) {
    struct Case {
        const char* text;
        std::optional<std::chrono::system_clock::time_point> expected;
    };
    // The offset is subtracted to reach UTC: 10:19:37 +0130 and 07:49:37 -0100 are both 08:49:37.
    // The form is strict, so another zone name, a missing zone, a trailing space, a lower-case
    // month, a full weekday name or a one-digit day is refused. Dates and times that do not exist,
    // such as 29 February 2023 or hour 24, are refused too, not carried over.
    const std::vector<Case> cases{
        {"Sun, 06 Nov 1994 08:49:37 GMT", kSunday},
        {"Sun, 06 Nov 1994 08:49:37 +0000", kSunday},
        {"Sun, 06 Nov 1994 10:19:37 +0130", kSunday},
        {"Sun, 06 Nov 1994 07:49:37 -0100", kSunday},
        {"Thu, 29 Feb 2024 00:00:00 +0000", std::chrono::system_clock::from_time_t(1709164800)},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 +0000 ", std::nullopt},
        {"Sun, 06 nov 1994 08:49:37 +0000", std::nullopt},
        {"Sunday, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Fri, 29 Feb 2023 00:00:00 +0000", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 +0000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(iso8601Full::parse(row.text), row.expected);
    }
}

}  // namespace
}  // namespace bedrune
