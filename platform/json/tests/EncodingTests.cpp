/*
 * Checks JSON encoding from the caller's side: key order, absent optionals, numbers that JSON
 * cannot hold and text that is not UTF-8. Server can be encoded and decoded, so its test compares
 * the exact text first and then sends bytes through a round trip. Sample can only be encoded and
 * serves the failure cases, which expect an error value in the result rather than an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/Json.h"

namespace {

using platform::json::DecodingContext;
using platform::json::ObjectEncoder;

struct Server {
    std::string region;
    std::int64_t port = 0;
    std::vector<std::string> dns;
    std::optional<std::string> config;
    std::optional<std::string> note;
    std::map<std::string, double> weights;

    static Server decode(const DecodingContext& c) {
        return Server{.region = c.required<std::string>("region"),
                      .port = c.required<std::int64_t>("port"),
                      .dns = c.requiredArray<std::string>("dns"),
                      .config = c.optional<std::string>("config"),
                      .note = c.optional<std::string>("note"),
                      .weights = c.required<std::map<std::string, double>>("weights")};
    }

    // Declared order, which is not alphabetical; `note` is written as null when absent.
    void encode(ObjectEncoder& e) const {
        // An empty optional passed to field loses its key altogether, while fieldOrNull keeps the
        // key, so config and note differ only in the call used here.
        e.field("region", region).field("port", port).field("dns", dns).field("config", config);
        e.fieldOrNull("note", note).field("weights", weights);
    }
};

TEST(EncodingTest, KeepsDeclaredOrderAndLeavesOutAbsentOptionals) {
    Server server{.region = "zz",
                  .port = 443,
                  .dns = {"10.0.0.1"},
                  .config = std::nullopt,
                  .note = std::nullopt,
                  .weights = {{"b", 0.5}, {"a", 2.0}}};
    auto text = platform::json::encodeString(server);
    ASSERT_TRUE(text.has_value()) << text.error().description();
    // The weights were given as b, a but come out as a, b because std::map iterates by key. 2.0
    // keeps its fraction, so a double stays recognisable as one.
    EXPECT_EQ(*text,
              R"({"region":"zz","port":443,"dns":["10.0.0.1"],"note":null,"weights":{"a":2.0,"b":0.5}})");

    // An empty string is a present value: it must come back as "" and not as an absent optional.
    server.config = "";
    server.note = "n";
    auto bytes = platform::json::encode(server);
    ASSERT_TRUE(bytes.has_value());
    auto back = platform::json::decode<Server>(*bytes);
    ASSERT_TRUE(back.has_value()) << back.error().description();
    EXPECT_EQ(back->config, "");
    EXPECT_EQ(back->note, "n");
    EXPECT_EQ(back->weights, server.weights);
    EXPECT_EQ(back->dns, server.dns);
}

struct Sample {
    std::vector<double> values;
    void encode(ObjectEncoder& e) const { e.field("values", values); }
};

TEST(EncodingTest, NonFiniteNumbersFailWithTheirPath) {
    struct Row {
        double number;
        const char* message;
    };
    const Row rows[] = {
        {std::numeric_limits<double>::quiet_NaN(), "Double.nan"},
        {std::numeric_limits<double>::infinity(), "Double.infinity"},
        {-std::numeric_limits<double>::infinity(), "-Double.infinity"},
    };
    for (const Row& row : rows) {
        // The bad number sits behind a map key, a field and an index, with a good 1.0 at index 0,
        // so the expected path is sample.values[1].
        std::map<std::string, Sample> document{{"sample", Sample{{1.0, row.number}}}};
        auto result = platform::json::encode(document);
        ASSERT_FALSE(result.has_value()) << row.message;
        EXPECT_TRUE(result.error().is("EncodingError", 0));
        EXPECT_EQ(result.error().description(),
                  std::string("invalidValue at sample.values[1]: Unable to encode ") + row.message +
                      " directly in JSON.");
    }
}

TEST(EncodingTest, TextThatIsNotUTF8FailsInsteadOfThrowing) {
    // The byte 0xFF occurs in no valid UTF-8 text.
    auto result = platform::json::encodeString(std::vector<std::string>{"ok", "\xff"});
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is("EncodingError", 0));
}

}  // namespace
