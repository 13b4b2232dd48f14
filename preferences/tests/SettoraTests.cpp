/*
 * Exercises the settings through the public module: defaults, values of the wrong kind, batching,
 * delivery on a queue, persistence per user, and failed or damaged storage. Many tests seed the
 * user defaults first and then make a module, because a module reads its dictionary only once, at
 * construction. Saving runs in the background, so a test that inspects saved data or the log first
 * releases the module, which waits until the pending saves have finished.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SettoraTestSupport.h"
#include "bedrune/Logger.h"

namespace {

using platform::DefaultsValue;
using settora::AdblockStatus;
using settora::PreferenceKey;
using settora::Settora;
using settora::testing::RecordingObserver;
using Notices = std::vector<std::vector<PreferenceKey>>;

// The framework builds a new object for each test, so every test begins with its own home and
// reset user defaults.
class SettoraTest : public testing::Test {
protected:
    settora::testing::SettoraFixture fixture_;
};

// Reading must not write defaults back, or a later change of a default would not reach users who
// never chose a value.
TEST_F(SettoraTest, AFreshUserReadsEverySettingsDefaultAndNothingIsWritten) {
    auto module = fixture_.make("41");
    const struct {
        const char* name;
        bool value;
        bool expected;
    } flags[] = {
        {"shouldShowNotifications", module->shouldShowNotifications(), false},
        {"shouldLaunchOnStartup", module->shouldLaunchOnStartup(), false},
        {"autoenableKillSwitch", module->autoenableKillSwitch(), false},
        {"shouldPassLAN", module->shouldPassLAN(), false},
        {"isAutoconnectEnabled", module->isAutoconnectEnabled(), false},
        {"autoconnectToOptimal", module->autoconnectToOptimal(), false},
        {"shouldUseOptimalLocation", module->shouldUseOptimalLocation(), false},
        {"isWLANProtectionEnabled", module->isWLANProtectionEnabled(), true},
    };
    // Seven flags start as false; only the WLAN protection starts as true.
    for (const auto& flag : flags) EXPECT_EQ(flag.value, flag.expected) << flag.name;
    const struct {
        const char* name;
        std::optional<std::string> value;
    } texts[] = {
        {"connectionProtocolString", module->connectionProtocolString()},
        {"autoconnectLocation", module->autoconnectLocation()},
        {"autoconnectProtocolString", module->autoconnectProtocolString()},
        {"unsecuredWiFiRuleString", module->unsecuredWiFiRuleString()},
        {"securedWiFiRuleString", module->securedWiFiRuleString()},
    };
    for (const auto& text : texts) EXPECT_EQ(text.value, std::nullopt) << text.name;
    EXPECT_EQ(module->currentLocation(), "");
    EXPECT_EQ(module->lastLocationChange(), 0.0);
    EXPECT_EQ(module->adblockStatus(), AdblockStatus{});
    // A save queued by mistake would have landed once this returns, so an absent dictionary proves
    // that no getter wrote.
    ASSERT_TRUE(fixture_.release(module));
    EXPECT_EQ(fixture_.saved("41"), std::nullopt);
}

// Each stored value has a kind its getter does not expect: text for a Boolean, a number for a
// text, text for a number and a Boolean for a text.
TEST_F(SettoraTest, AValueOfAnotherKindReadsAsTheDefault) {
    ASSERT_TRUE(platform::UserDefaults::standard()->set(
        "3", DefaultsValue::Dictionary{{"isWLANProtectionEnabled", "no"},
                                       {"currentLocation", 4.0},
                                       {"lastLocationChange", "yesterday"},
                                       {"vpnProtocol", true}}));
    auto module = fixture_.make("3");
    // The default is true, so the stored text "no" must not be taken as false.
    EXPECT_TRUE(module->isWLANProtectionEnabled());
    EXPECT_EQ(module->currentLocation(), "");
    EXPECT_EQ(module->lastLocationChange(), 0.0);
    EXPECT_EQ(module->connectionProtocolString(), std::nullopt);
}

TEST_F(SettoraTest, AnAdblockStatusLackingAMemberReadsAllFalseAndAllFalseIsThenWritten) {
    // Lacks isMaliciousWebsitesBlockEnabled. Decoding needs all three members, so the two true
    // flags are lost as well and the whole status reads as default.
    const std::string partial = R"({"isAdblockEnabled":true,"isTrackingBlockEnabled":true})";
    ASSERT_TRUE(platform::UserDefaults::standard()->set(
        "5", DefaultsValue::Dictionary{{"adblockStatus", DefaultsValue::Bytes(partial.begin(), partial.end())}}));
    auto module = fixture_.make("5");
    auto observer = std::make_shared<RecordingObserver>();
    module->addObserver(observer);
    EXPECT_EQ(module->adblockStatus(), AdblockStatus{});
    // Reads the same as before but is still a change, since the undecodable bytes count as absent;
    // the single notice below shows that it was written.
    module->setAdblockStatus({});
    EXPECT_EQ(observer->notices.values(), (Notices{{PreferenceKey::adblockStatus}}));
    EXPECT_EQ(module->adblockStatus(), AdblockStatus{});
    module->setAdblockStatus({false, true, false});
    EXPECT_EQ(module->adblockStatus(), (AdblockStatus{false, true, false}));
}

TEST_F(SettoraTest, AdblockIsUsedWhenAnyFlagIsSet) {
    // Runs through all eight combinations, one bit per flag: 5 gives true, false, true and must
    // count as used, and only 0 must not.
    for (int bits = 0; bits < 8; ++bits) {
        const AdblockStatus status{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        EXPECT_EQ(status.shouldUseAdblock(), bits != 0) << bits;
    }
}

// Covers both ways to batch, the callback form and the explicit begin and end, and then a write
// outside any batch.
TEST_F(SettoraTest, BatchesCollectTheirChangesIntoOneNotice) {
    auto module = fixture_.make("9");
    auto observer = std::make_shared<RecordingObserver>();
    module->addObserver(observer);

    // A batch without changes still sends a notice, with an empty list of keys.
    module->update([](Settora&) {});
    module->update([](Settora& s) {
        // Both writes differ from what is stored at that moment, so the same key is noted twice in
        // one notice.
        s.setCurrentLocation("1");
        s.setCurrentLocation("2");
    });
    module->beginUpdates();
    module->setShouldPassLAN(true);
    module->setCurrentLocation("3");
    module->setSecuredWiFiRuleString("connect");
    module->endUpdates();
    // The batch above is closed, so this write sends a notice of its own.
    module->setAutoenableKillSwitch(true);

    using K = PreferenceKey;
    EXPECT_EQ(observer->notices.values(),
              (Notices{{},
                       {K::currentLocation, K::currentLocation},
                       {K::shouldPassLAN, K::currentLocation, K::securedWiFiRule},
                       {K::autoenableKillSwitch}}));
}

TEST_F(SettoraTest, NoticesGoToTheObserversQueueAndStopAfterInvalidate) {
    auto module = fixture_.make("9");
    auto observer = std::make_shared<RecordingObserver>();
    auto queue = platform::DispatchQueue::serial("settora observer");
    module->addObserver(observer, queue);
    module->setShouldPassLAN(true);
    // Delivery happens on the observer's queue, so the first notice must have arrived before
    // invalidate, or the test could not tell late from dropped.
    ASSERT_TRUE(observer->notices.waitForCount(1));
    module->invalidate();
    module->setShouldPassLAN(false);
    // Lets anything already queued run first; without it, a wrongly sent second notice could
    // arrive after the count is checked.
    queue->sync([] {});
    EXPECT_EQ(observer->notices.count(), 1u);
}

// Two modules with different identifiers write different locations, and neither may show up in the
// other's dictionary.
TEST_F(SettoraTest, SettingsAreReadBackAtTheNextStartAndStayApartPerUser) {
    auto first = fixture_.make("100");
    auto second = fixture_.make("200");
    first->setCurrentLocation("berlin");
    first->setAdblockStatus({true, true, false});
    second->setCurrentLocation("paris");
    second->setShouldLaunchOnStartup(true);
    ASSERT_TRUE(fixture_.release(first));
    ASSERT_TRUE(fixture_.release(second));

    // Resetting the user defaults imitates a new start, so the values below have to come from what
    // was saved.
    platform::UserDefaults::resetForTesting();
    auto again = fixture_.make("100");
    EXPECT_EQ(again->currentLocation(), "berlin");
    EXPECT_EQ(again->adblockStatus(), (AdblockStatus{true, true, false}));
    // Set through user 200 but read through user 100, because the launch setting belongs to no
    // single user.
    EXPECT_TRUE(again->shouldLaunchOnStartup());
    EXPECT_EQ(fixture_.make("200")->currentLocation(), "paris");
}

// Returns an empty text when the file cannot be opened, so a missing file shows up as a failed
// search in the caller's check.
std::string readWhole(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Memory is updated before the save is tried, so the new value stays readable after the failure.
// The log may name the user but must not reveal the value.
TEST_F(SettoraTest, AFailedSaveIsLoggedAndReadsKeepTheNewValue) {
    // A regular file where the configuration folder should be: not even root can make it.
    const auto notAFolder = fixture_.home.home() / "config-is-a-file";
    { std::ofstream(notAFolder) << "x"; }
    // Changed before the user defaults are reset, so that the module made below works with a
    // folder that cannot be created.
    fixture_.home.env().set("XDG_CONFIG_HOME", notAFolder.string());
    platform::UserDefaults::resetForTesting();
    bedrune::Logger::resetForTesting();
    bedrune::Logger::makeLogging(true);

    auto module = fixture_.make("77");
    module->setCurrentLocation("secret-location");
    EXPECT_EQ(module->currentLocation(), "secret-location");
    // The failure is logged inside the save block, which holds the module, so the line is in place
    // once the module is gone.
    ASSERT_TRUE(fixture_.release(module));

    const auto logFile = bedrune::Logger::shared()->filePath();
    ASSERT_TRUE(logFile);
    const std::string log = readWhole(*logFile);
    bedrune::Logger::resetForTesting();
    std::size_t lines = 0;
    // Each search starts one character after the last match, so every failure line is counted
    // once; one write must give exactly one line.
    for (std::size_t at = log.find("[Settora]: could not save the preferences of 77"); at != std::string::npos;
         at = log.find("[Settora]: could not save", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_EQ(log.find("secret-location"), std::string::npos) << log;
}

// The two unreadable settings fall back to their defaults while their neighbours in the same
// dictionary keep their values.
TEST_F(SettoraTest, AnUnreadableSettingCostsThatSettingAloneAndIsKeptUntilSet) {
    // Written by another version, or damaged: a date the file cannot hold, and a null.
    const auto file = fixture_.home.configHome() / "tavrin" / "standard.json";
    // The file is written by hand before any module exists, so that the damaged content is what
    // the constructor loads.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << R"({"9": {"shouldPassLAN": true, "currentLocation": "oslo", )"
                        << R"("lastLocationChange": {"$date": 9.1e9}, "securedWiFiRule": null}})";
    auto module = fixture_.make("9");
    EXPECT_TRUE(module->shouldPassLAN());
    EXPECT_EQ(module->currentLocation(), "oslo");
    EXPECT_EQ(module->lastLocationChange(), 0.0);
    EXPECT_EQ(module->securedWiFiRuleString(), std::nullopt);

    // Saves the whole dictionary, including the date it could not read; the search below shows
    // that the date comes back unchanged.
    module->setAutoenableKillSwitch(true);
    // The stored null is not a text, so it counts as different and is replaced.
    module->setSecuredWiFiRuleString("connect");
    ASSERT_TRUE(fixture_.release(module));
    const std::string saved = readWhole(file);
    // Matches the saved text exactly, line break and indentation included, so it also depends on
    // how the file is laid out.
    EXPECT_NE(saved.find(R"("lastLocationChange": {
      "$date": 9100000000.0
    })"),
              std::string::npos)
        << saved;
    platform::UserDefaults::resetForTesting();
    auto again = fixture_.make("9");
    EXPECT_TRUE(again->shouldPassLAN());
    EXPECT_TRUE(again->autoenableKillSwitch());
    EXPECT_EQ(again->currentLocation(), "oslo");
    EXPECT_EQ(again->securedWiFiRuleString(), "connect");

    // Set in its place, the setting is stored as any other.
    again->setLastLocationChange(5.0);
    ASSERT_TRUE(fixture_.release(again));
    platform::UserDefaults::resetForTesting();
    EXPECT_EQ(fixture_.make("9")->lastLocationChange(), 5.0);
}

// The process must end with a message containing the word "identifier", which the fatal error in
// Settora::create provides.
TEST(SettoraDeathTest, AContextWithoutAnIdentifierIsAProgrammingError) {
    EXPECT_DEATH(Settora::configured([](Settora::Context&) {}), "identifier");
}

}  // namespace
