/*
 * Checks that PreferenceStorable reads and writes UserDefaults, using the standard store unless a
 * class overrides defaults(). Values are addressed by an enumeration key or by its text, and
 * reading with a type other than the stored one gives no value. The fixture resets UserDefaults
 * before and after each test, so stored values do not carry over in memory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/defaults/UserDefaults.h"
#include "tessary/PreferenceStorable.h"
#include "testbed/ScopedHome.h"

namespace {

using namespace tessary;

enum class TestKey { name, count };

// A key added to TestKey would fall into the "count" branch until it gets a text of its own.
constexpr std::string_view rawValue(TestKey key) { return key == TestKey::name ? "name" : "count"; }

class TestPreferences : public PreferenceStorable<TestKey> {};

class SuitePreferences : public PreferenceStorable<TestKey> {
public:
    std::shared_ptr<platform::UserDefaults> defaults() const override {
        return platform::UserDefaults::suite("tessary-preferences");
    }
};

class PreferenceStorableTest : public testing::Test {
protected:
    void SetUp() override { platform::UserDefaults::resetForTesting(); }
    void TearDown() override { platform::UserDefaults::resetForTesting(); }

    // As a member it is constructed before SetUp and destroyed after TearDown, so both resets run
    // while it exists.
    testbed::ScopedHome home_;
};

TEST_F(PreferenceStorableTest, ReadsOnlyValuesOfTheAskedKindAndRemovesOnNone) {
    TestPreferences preferences;
    preferences.setValue(TestKey::name, std::optional<std::string>("Tavrin"));
    EXPECT_EQ(preferences.value<std::string>(TestKey::name), "Tavrin");
    EXPECT_EQ(preferences.value<std::string>("name"), "Tavrin") << "text key and key enumeration agree";
    EXPECT_EQ(preferences.value<std::int64_t>(TestKey::name), std::nullopt) << "another kind";
    EXPECT_EQ(preferences.value<bool>(TestKey::count), std::nullopt) << "absent";

    preferences.setValue(TestKey::name, std::optional<std::string>());
    // The store itself is asked, because value() would also give nullopt for an entry of another
    // kind that was still there.
    EXPECT_EQ(platform::UserDefaults::standard()->objectForKey("name"), std::nullopt);
}

TEST_F(PreferenceStorableTest, UsesTheSuiteAnAdopterGives) {
    SuitePreferences preferences;
    preferences.setValue("count", std::optional<std::int64_t>(3));
    EXPECT_EQ(platform::UserDefaults::suite("tessary-preferences")->get<std::int64_t>("count"), 3);
    EXPECT_EQ(platform::UserDefaults::standard()->objectForKey("count"), std::nullopt);
}

}  // namespace
