/*
 * Checks what each typed setter of the settings module leaves in the user defaults and which
 * notices it sends. The main test is a table: each row stores a dictionary for user "7", makes a
 * module on it, calls one setter, releases the module, then compares the saved dictionary and the
 * recorded notices with the row's expectations. A second test pins the raw texts of some keys,
 * because the table derives its dictionary keys from those same texts. The last covers the launch
 * setting, which two modules of different users share through one key of the standard defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "SettoraTestSupport.h"
#include "bedrune/JSONCoding.h"

namespace {

using platform::DefaultsValue;
using settora::AdblockStatus;
using settora::PreferenceKey;
using settora::Settora;

// A NaN is unequal even to itself, so the row that uses it expects a notice although the same
// value is already stored.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Supplies both the stored input and the expected result of the ad-block rows, so those rows
// compare encoded data and depend on equal statuses encoding equally.
DefaultsValue adblockData(const AdblockStatus& status) {
    return DefaultsValue(*bedrune::toJSONData(status, bedrune::JSONEncoder{}));
}

// Equal, where two NaN numbers count as the same stored value.
bool sameStored(const std::optional<DefaultsValue>& a, const std::optional<DefaultsValue>& b) {
    // Needed for the NaN row, where plain equality would call a correct result wrong. Both sides
    // must hold a double before either is read as one; once a is NaN, the answer rests on b alone.
    if (a && b && a->getIf<double>() && b->getIf<double>() && std::isnan(*a->getIf<double>())) {
        return std::isnan(*b->getIf<double>());
    }
    // Two absent values count as equal and an absent one never equals a present one, which is how
    // rows that expect no entry are checked.
    return a == b;
}

// One row of the table: the state before, a single setter call, and the state and notice expected
// after it.
struct TypedSettingCase {
    const char* name;
    PreferenceKey key;
    // None leaves the key out of the stored dictionary; the dictionary itself is still stored.
    std::optional<DefaultsValue> before;
    std::function<void(Settora&)> set;
    // None means the key must be missing afterwards, whether it was never written or was removed.
    std::optional<DefaultsValue> after;
    // True expects exactly one notice naming only this row's key; false expects no notice at all.
    bool noted;
};

// A row for a held value proves only that no notice went out: writing the same value again would
// leave the same dictionary. A stored value of another type counts as a change, so the integer 5
// under the location change is replaced by 5.0 and noted, while a stored 5.0 is not noted.
TEST(SettoraTypedSettingsTest, EachSetterWritesAndNotesByItsRule) {
    using K = PreferenceKey;
    const std::vector<TypedSettingCase> cases = {
        // Rule D: false on a user who never chose stays unwritten.
        {.name = "notifications false, fresh", .key = K::shouldShowNotifications, .before = std::nullopt,
         .set = [](Settora& s) { s.setShouldShowNotifications(false); }, .after = std::nullopt, .noted = false},
        {.name = "notifications true, fresh", .key = K::shouldShowNotifications, .before = std::nullopt,
         .set = [](Settora& s) { s.setShouldShowNotifications(true); }, .after = true, .noted = true},
        {.name = "notifications false over true", .key = K::shouldShowNotifications, .before = true,
         .set = [](Settora& s) { s.setShouldShowNotifications(false); }, .after = false, .noted = true},
        {.name = "notifications false over a text", .key = K::shouldShowNotifications, .before = "on",
         .set = [](Settora& s) { s.setShouldShowNotifications(false); }, .after = false, .noted = true},
        // Rule A.
        {.name = "pass LAN false, fresh", .key = K::shouldPassLAN, .before = std::nullopt,
         .set = [](Settora& s) { s.setShouldPassLAN(false); }, .after = false, .noted = true},
        {.name = "pass LAN false, held", .key = K::shouldPassLAN, .before = false,
         .set = [](Settora& s) { s.setShouldPassLAN(false); }, .after = false, .noted = false},
        {.name = "kill switch over a text", .key = K::autoenableKillSwitch, .before = "yes",
         .set = [](Settora& s) { s.setAutoenableKillSwitch(true); }, .after = true, .noted = true},
        {.name = "autoconnect on", .key = K::isAutoconnectEnabled, .before = false,
         .set = [](Settora& s) { s.setIsAutoconnectEnabled(true); }, .after = true, .noted = true},
        {.name = "autoconnect to optimal false, fresh", .key = K::autoconnectToOptimal, .before = std::nullopt,
         .set = [](Settora& s) { s.setAutoconnectToOptimal(false); }, .after = false, .noted = true},
        {.name = "optimal location held", .key = K::shouldUseOptimalLocation, .before = true,
         .set = [](Settora& s) { s.setShouldUseOptimalLocation(true); }, .after = true, .noted = false},
        {.name = "location empty, fresh", .key = K::currentLocation, .before = std::nullopt,
         .set = [](Settora& s) { s.setCurrentLocation(""); }, .after = "", .noted = true},
        {.name = "location held", .key = K::currentLocation, .before = "12",
         .set = [](Settora& s) { s.setCurrentLocation("12"); }, .after = "12", .noted = false},
        {.name = "location changed", .key = K::currentLocation, .before = "12",
         .set = [](Settora& s) { s.setCurrentLocation("13"); }, .after = "13", .noted = true},
        // Compared with what is stored, not with the default of true.
        {.name = "WLAN protection true, fresh", .key = K::isWLANProtectionEnabled, .before = std::nullopt,
         .set = [](Settora& s) { s.setIsWLANProtectionEnabled(true); }, .after = true, .noted = true},
        {.name = "WLAN protection held", .key = K::isWLANProtectionEnabled, .before = true,
         .set = [](Settora& s) { s.setIsWLANProtectionEnabled(true); }, .after = true, .noted = false},
        {.name = "location change held", .key = K::lastLocationChange, .before = 5.0,
         .set = [](Settora& s) { s.setLastLocationChange(5.0); }, .after = 5.0, .noted = false},
        {.name = "location change NaN over NaN", .key = K::lastLocationChange, .before = kNaN,
         .set = [](Settora& s) { s.setLastLocationChange(kNaN); }, .after = kNaN, .noted = true},
        {.name = "location change over an integer", .key = K::lastLocationChange, .before = std::int64_t{5},
         .set = [](Settora& s) { s.setLastLocationChange(5.0); }, .after = 5.0, .noted = true},
        // Rule B: none keeps what is stored.
        {.name = "protocol none keeps it", .key = K::vpnProtocol, .before = "wg",
         .set = [](Settora& s) { s.setConnectionProtocolString(std::nullopt); }, .after = "wg", .noted = false},
        {.name = "protocol changed", .key = K::vpnProtocol, .before = "wg",
         .set = [](Settora& s) { s.setConnectionProtocolString("udp"); }, .after = "udp", .noted = true},
        {.name = "autoconnect location none, fresh", .key = K::autoconnectLocation, .before = std::nullopt,
         .set = [](Settora& s) { s.setAutoconnectLocation(std::nullopt); }, .after = std::nullopt, .noted = false},
        {.name = "autoconnect location held", .key = K::autoconnectLocation, .before = "5",
         .set = [](Settora& s) { s.setAutoconnectLocation("5"); }, .after = "5", .noted = false},
        // Rule C: none removes a stored text.
        {.name = "secured rule none removes it", .key = K::securedWiFiRule, .before = "connect",
         .set = [](Settora& s) { s.setSecuredWiFiRuleString(std::nullopt); }, .after = std::nullopt, .noted = true},
        {.name = "unsecured rule none, fresh", .key = K::unsecuredWiFiRule, .before = std::nullopt,
         .set = [](Settora& s) { s.setUnsecuredWiFiRuleString(std::nullopt); }, .after = std::nullopt, .noted = false},
        {.name = "unsecured rule set", .key = K::unsecuredWiFiRule, .before = std::nullopt,
         .set = [](Settora& s) { s.setUnsecuredWiFiRuleString("disconnect"); }, .after = "disconnect", .noted = true},
        {.name = "autoconnect protocol none removes it", .key = K::autoconnectProtocol, .before = "sws",
         .set = [](Settora& s) { s.setAutoconnectProtocolString(std::nullopt); }, .after = std::nullopt, .noted = true},
        {.name = "autoconnect protocol held", .key = K::autoconnectProtocol, .before = "sws",
         .set = [](Settora& s) { s.setAutoconnectProtocolString("sws"); }, .after = "sws", .noted = false},
        // Rule F.
        {.name = "adblock all false, fresh", .key = K::adblockStatus, .before = std::nullopt,
         .set = [](Settora& s) { s.setAdblockStatus({}); }, .after = adblockData({}), .noted = true},
        {.name = "adblock held", .key = K::adblockStatus, .before = adblockData({true, false, false}),
         .set = [](Settora& s) { s.setAdblockStatus({true, false, false}); },
         .after = adblockData({true, false, false}), .noted = false},
        {.name = "adblock one flag changed", .key = K::adblockStatus, .before = adblockData({true, false, false}),
         .set = [](Settora& s) { s.setAdblockStatus({true, false, true}); },
         .after = adblockData({true, false, true}), .noted = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so each row has its own fixture and module.
        settora::testing::SettoraFixture fixture;
        const std::string key(rawValue(c.key));
        // A neighbouring entry that has to survive the setter. It also gives fresh rows a
        // dictionary, so "fresh" here means a missing key, not a missing user.
        DefaultsValue::Dictionary stored{{"untouched", "kept"}};
        if (c.before) stored.emplace(key, *c.before);
        // Stored before the module is made, so that the module starts from the row's state. A
        // failed assertion leaves the whole test, skipping the rows that follow.
        ASSERT_TRUE(platform::UserDefaults::standard()->set("7", stored));

        auto module = fixture.make("7");
        auto observer = std::make_shared<settora::testing::RecordingObserver>();
        // Added before the setter runs; a later observer would miss the notice being checked.
        module->addObserver(observer);
        c.set(*module);
        // The saved dictionary is read only after the release has succeeded.
        ASSERT_TRUE(fixture.release(module));

        const auto saved = fixture.saved("7");
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->at("untouched"), DefaultsValue("kept"));
        const auto found = saved->find(key);
        // Turns a missing key into none, so removal and "never written" compare directly with the
        // row's expectation.
        const std::optional<DefaultsValue> after =
            found == saved->end() ? std::nullopt : std::optional<DefaultsValue>(found->second);
        EXPECT_TRUE(sameStored(after, c.after));
        using Notices = std::vector<std::vector<PreferenceKey>>;
        // Compares the full list, so a repeated notice or a second key within one notice fails
        // too.
        EXPECT_EQ(observer->notices.values(), c.noted ? Notices{{c.key}} : Notices{});
    }
}

// The table test would still pass if a raw text changed, since it stores and looks up by the same
// function. The literals here catch that; entries already stored under the old text would no
// longer be found.
TEST(SettoraTypedSettingsTest, NoticesCarryTheStoredKeysRawText) {
    const struct {
        PreferenceKey key;
        const char* raw;
    } cases[] = {
        {PreferenceKey::vpnProtocol, "vpnProtocol"},
        {PreferenceKey::autoconnectProtocol, "autoconnectProtocol"},
        {PreferenceKey::securedWiFiRule, "securedWiFiRule"},
        {PreferenceKey::unsecuredWiFiRule, "unsecuredWiFiRule"},
    };
    for (const auto& c : cases) EXPECT_EQ(rawValue(c.key), c.raw);
    // Adding or removing a key has to be matched here.
    EXPECT_EQ(platform::allCases<PreferenceKey>().size(), 17u);
    EXPECT_EQ(platform::fromRaw<PreferenceKey>("adblockStatus"), PreferenceKey::adblockStatus);
    // Letter case counts, and an unknown text gives none instead of some fallback key.
    EXPECT_EQ(platform::fromRaw<PreferenceKey>("AdblockStatus"), std::nullopt);
}

TEST(SettoraTypedSettingsTest, LaunchOnStartupIsSharedWrittenEveryTimeAndNotedOnChange) {
    settora::testing::SettoraFixture fixture;
    auto defaults = platform::UserDefaults::standard();
    auto queue = platform::DispatchQueue::serial("launch writes");
    testbed::Recorder<bool> writes;
    // The callback holds the recorder by reference; the token is declared after the recorder and
    // so is destroyed before it.
    auto token = defaults->addObserver(std::string(Settora::kLaunchOnStartupKey), queue,
                                       [&](const std::optional<DefaultsValue>&) { writes.record(true); });
    auto first = fixture.make("1");
    auto second = fixture.make("2");
    auto observer = std::make_shared<settora::testing::RecordingObserver>();
    first->addObserver(observer);

    first->setShouldLaunchOnStartup(true);
    // Repeats the same value on purpose: it must produce a second write but no second notice.
    first->setShouldLaunchOnStartup(true);
    // The second module was never set, so it can only see true through the shared key.
    EXPECT_TRUE(second->shouldLaunchOnStartup());
    // On a serial queue this empty block runs after the callbacks queued before it, so the count
    // below is not read too early.
    queue->sync([] {});
    EXPECT_EQ(writes.count(), 2u);
    EXPECT_EQ(observer->notices.values(), (std::vector<std::vector<PreferenceKey>>{{PreferenceKey::shouldLaunchOnStartup}}));
    EXPECT_EQ(defaults->get<bool>(Settora::kLaunchOnStartupKey), true);
    ASSERT_TRUE(fixture.release(first));
    const auto saved = fixture.saved("1");
    // Passes both when user "1" has no saved dictionary and when there is one without this key.
    EXPECT_FALSE(saved && saved->contains("shouldLaunchOnStartup"));
}

}  // namespace
