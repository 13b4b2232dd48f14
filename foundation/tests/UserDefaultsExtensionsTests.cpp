/*
 * Checks typed access to the defaults store: plain values, integers of different widths, enums
 * through their raw values, enum keys, and structs saved as JSON bytes. Many tests write through
 * one form and read through another, which pins down what is really stored and not just that a
 * round trip works. A value that cannot be read as the requested type comes back as std::nullopt,
 * and writing an empty optional removes the key.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/UserDefaultsExtensions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/json/Json.h"
#include "testbed/ScopedHome.h"

namespace {

using platform::DefaultsValue;
using platform::UserDefaults;

// Both members are required when decoding, so an object lacking either one does not decode.
// `ratio` is a double so that a test can give it a value JSON cannot express.
struct Model {
    std::string name;
    double ratio = 0;

    void encode(platform::json::ObjectEncoder& encoder) const {
        encoder.field("name", name).field("ratio", ratio);
    }
    static Model decode(const platform::json::DecodingContext& context) {
        return Model{.name = context.required<std::string>("name"),
                     .ratio = context.required<double>("ratio")};
    }
    bool operator==(const Model&) const = default;
};

enum class Protocol { udp, tcp };

// These overloads supply the text form of an enum; the helpers reach them through
// argument-dependent lookup, so they must stay in the enum's namespace.
constexpr std::string_view rawValue(Protocol protocol) { return protocol == Protocol::udp ? "udp" : "tcp"; }

// Inverts rawValue() by trying the known values, so the spellings live in one place. A new
// enumerator has to be added to this list, or its text reads back as std::nullopt.
std::optional<Protocol> protocolFromRaw(std::string_view text) {
    for (const auto protocol : {Protocol::udp, Protocol::tcp}) {
        if (rawValue(protocol) == text) return protocol;
    }
    return std::nullopt;
}

enum class Key { port, protocol };

constexpr std::string_view rawValue(Key key) { return key == Key::port ? "port" : "protocol"; }

class UserDefaultsExtensionsTest : public testing::Test {
protected:
    // The store is shared by the whole process, so it is reset on both sides of a test: values
    // neither leak in from earlier tests nor out to later ones.
    void SetUp() override { UserDefaults::resetForTesting(); }
    void TearDown() override { UserDefaults::resetForTesting(); }

    UserDefaults& defaults() { return *defaults_; }

    // Declared before `defaults_` because members are built in order: the scoped home is then in
    // place when the store is obtained, and outlives this reference to it.
    testbed::ScopedHome home_;
    std::shared_ptr<UserDefaults> defaults_ = UserDefaults::standard();
};

// Text is not parsed into a number, even when it looks like one: "8080" reads as a string and as
// nothing for both integer types.
TEST_F(UserDefaultsExtensionsTest, ValueOfAnotherKindReadsAsNothing) {
    defaults().set("port", "8080");
    EXPECT_EQ(bedrune::value<std::int64_t>(defaults(), "port"), std::nullopt);
    EXPECT_EQ(bedrune::value<int>(defaults(), "port"), std::nullopt);
    EXPECT_EQ(bedrune::value<std::string>(defaults(), "port"), "8080");
    EXPECT_EQ(bedrune::value<std::string>(defaults(), "absent"), std::nullopt);
}

// A stored integer outside the requested type reads as nothing instead of wrapping: -5 does not
// fit std::uint16_t, and 70'000 is above the std::int16_t limit of 32'767, where a plain cast
// would give 4'464.
TEST_F(UserDefaultsExtensionsTest, IntegersReadWithinTheTypesRange) {
    bedrune::setValue(defaults(), "small", std::optional<int>(-5));
    bedrune::setValue(defaults(), "large", std::optional<std::int64_t>(70'000));
    EXPECT_EQ(bedrune::value<int>(defaults(), "small"), -5);
    EXPECT_EQ(bedrune::value<std::uint16_t>(defaults(), "small"), std::nullopt);
    EXPECT_EQ(bedrune::value<std::int16_t>(defaults(), "large"), std::nullopt);
    EXPECT_EQ(bedrune::value<std::int64_t>(defaults(), "large"), 70'000);
    EXPECT_EQ(defaults().objectForKey("large"), DefaultsValue(std::int64_t{70'000}));
}

// Writing needs just the enum, while reading also takes the function that turns text back into a
// value. That function decides which text is accepted; a stored integer is not text, so it gives
// nothing either.
TEST_F(UserDefaultsExtensionsTest, RawRepresentableValuesGoThroughTheirRawValue) {
    bedrune::setValue(defaults(), "protocol", std::optional<Protocol>(Protocol::tcp));
    EXPECT_EQ(defaults().stringForKey("protocol"), "tcp");
    EXPECT_EQ(bedrune::value<Protocol>(defaults(), "protocol", protocolFromRaw), Protocol::tcp);

    defaults().set("protocol", "ikev2");  // not a raw value of the type
    EXPECT_EQ(bedrune::value<Protocol>(defaults(), "protocol", protocolFromRaw), std::nullopt);
    defaults().set("protocol", std::int64_t{1});  // not of the raw type
    EXPECT_EQ(bedrune::value<Protocol>(defaults(), "protocol", protocolFromRaw), std::nullopt);
}

TEST_F(UserDefaultsExtensionsTest, KeysOfTextRawValueUseTheirRawValue) {
    bedrune::setValue(defaults(), Key::port, std::optional<std::int64_t>(443));
    // Reading by plain text shows that the enum key was written under "port" itself, without a
    // prefix or a number.
    EXPECT_EQ(defaults().get<std::int64_t>("port"), 443);
    EXPECT_EQ(bedrune::value<std::int64_t>(defaults(), Key::port), 443);
}

TEST_F(UserDefaultsExtensionsTest, CodableValuesRoundTripAsJsonBytes) {
    const Model model{"first", 0.5};
    bedrune::setCodable(defaults(), "model", std::optional<Model>(model));
    EXPECT_TRUE(defaults().dataForKey("model").has_value());
    EXPECT_EQ(bedrune::codable<Model>(defaults(), "model"), model);

    // This pair takes the value directly instead of in an optional, with the key last when
    // storing.
    bedrune::store(defaults(), Model{"second", 2.0}, "stored");
    EXPECT_EQ(bedrune::obtain<Model>(defaults(), "stored"), (Model{"second", 2.0}));
}

// Three different reasons for getting nothing: the entry is text and not bytes, the bytes are
// valid JSON without the required members, or there is no entry.
TEST_F(UserDefaultsExtensionsTest, CodableReadOfOtherDataGivesNothing) {
    defaults().set("text", "not bytes");
    defaults().set("bytes", DefaultsValue::Bytes{'{', '}'});
    EXPECT_EQ(bedrune::codable<Model>(defaults(), "text"), std::nullopt);
    EXPECT_EQ(bedrune::codable<Model>(defaults(), "bytes"), std::nullopt);  // members missing
    EXPECT_EQ(bedrune::obtain<Model>(defaults(), "absent"), std::nullopt);
}

// JSON has no form for not-a-number or infinity, so encoding these models fails. The failure must
// neither remove the key nor leave partial bytes: the first check compares the raw bytes, the
// second decodes the entry after a failed store().
TEST_F(UserDefaultsExtensionsTest, ValueThatDoesNotEncodeKeepsTheOldData) {
    bedrune::setCodable(defaults(), "model", std::optional<Model>(Model{"kept", 1.0}));
    const auto before = defaults().dataForKey("model");

    bedrune::setCodable(defaults(), "model",
                        std::optional<Model>(Model{"lost", std::numeric_limits<double>::quiet_NaN()}));
    EXPECT_EQ(defaults().dataForKey("model"), before);
    bedrune::store(defaults(), Model{"lost", std::numeric_limits<double>::infinity()}, "model");
    EXPECT_EQ(bedrune::obtain<Model>(defaults(), "model"), (Model{"kept", 1.0}));
}

// The keys are filled first, so their absence at the end is the work of the empty writes. Removal
// does not depend on the old content: the bytes under "model" would not even decode as a Model.
TEST_F(UserDefaultsExtensionsTest, WritingNothingRemovesTheKeyThroughEveryForm) {
    defaults().set("plain", std::int64_t{1});
    defaults().set("protocol", "udp");
    defaults().set("port", std::int64_t{2});
    defaults().set("model", DefaultsValue::Bytes{'{', '}'});

    bedrune::setValue(defaults(), "plain", std::optional<std::int64_t>());
    bedrune::setValue(defaults(), "protocol", std::optional<Protocol>());
    bedrune::setValue(defaults(), Key::port, std::optional<std::int64_t>());
    bedrune::setCodable(defaults(), "model", std::optional<Model>());

    for (const auto* key : {"plain", "protocol", "port", "model"}) {
        EXPECT_FALSE(defaults().objectForKey(key).has_value()) << key;
    }
}

}  // namespace
