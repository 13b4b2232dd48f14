/*
 * Checks the small rules that turn a user's choice, the backend's answers or the machine's
 * firmware data into values the engine starts with: the core's VPN protocol, the certificate
 * names, the manufacturer's name, the first location and protocol, and the Wi-Fi rules. Most cases
 * are tables of inputs with their expected results. The tests that create settings keep them under
 * a captured home and, before it goes, drop their references and wait until the settings object
 * has expired.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parlon/DefaultValues.h"
#include "settora/Settora.h"
#include "tavrin/CertificateNames.h"
#include "tavrin/DeviceManufacturer.h"
#include "tavrin/ServerDefaults.h"
#include "facetta/SettoraWLANPreferences.h"
#include "tavrin/VPNProtocolMapping.h"
#include "tessary/DeviceInfo.h"
#include "testbed/LogCapture.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace tavrin {
namespace {

using partola::VPNProtocol;
using tessary::ConnectionProtocol;

TEST(VPNProtocolMappingTest, TheProxyAndNoChoiceStartTheCoreOnIKEv2) {
    // IKEv2 is the expected result for three inputs: its own choice, the proxy's (sws) and no
    // choice at all.
    const std::pair<std::optional<ConnectionProtocol>, VPNProtocol> rows[] = {
        {ConnectionProtocol::udp, VPNProtocol::udp},      {ConnectionProtocol::tcp, VPNProtocol::tcp},
        {ConnectionProtocol::wg, VPNProtocol::wireguard}, {ConnectionProtocol::ipsec, VPNProtocol::ikev2},
        {ConnectionProtocol::sws, VPNProtocol::ikev2},    {std::nullopt, VPNProtocol::ikev2},
    };
    for (const auto& [choice, expected] : rows) EXPECT_EQ(vpnProtocol(choice), expected);
}

TEST(CertificateNamesTest, HostsOfTheParsedAddressesWithTheAPIHostTwice) {
    const std::array<std::string_view, 3> plain = {"https://api.bed.test", "https://a1.bed.test",
                                                   "https://a2.bed.test"};
    // The result keeps the order of the list and then adds the API address's host without removing
    // duplicates, so three addresses give four names.
    EXPECT_EQ(certificateNames(plain, "https://api.bed.test"),
              (std::vector<std::string>{"api.bed.test", "a1.bed.test", "a2.bed.test", "api.bed.test"}));
    // A path or a port is not part of the name (the last path component would be "v2").
    const std::array<std::string_view, 3> withPaths = {"https://api.bed.test/v2", "https://a1.bed.test:8443/",
                                                       "https://A2.bed.test/api/v1"};
    // Only the scheme, port and path are dropped: the capital in "A2.bed.test" must survive, so
    // the host is not lowercased.
    EXPECT_EQ(certificateNames(withPaths, "https://api.bed.test/v2"),
              (std::vector<std::string>{"api.bed.test", "a1.bed.test", "A2.bed.test", "api.bed.test"}));
}

// Points the device information at an empty temporary root, so the result depends on the file a
// test writes and not on the machine running it.
class DeviceManufacturerTest : public ::testing::Test {
protected:
    void SetUp() override { tessary::DeviceInfo::setRootDirectory(root.path()); }
    // The root is set through a static call and would outlast the fixture, so it is put back
    // before the temporary folder is removed.
    void TearDown() override { tessary::DeviceInfo::setRootDirectory("/"); }

    void vendor(const std::string& text) {
        const auto folder = root.path() / "sys/class/dmi/id";
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the next read; a second call replaces the earlier text.
        std::ofstream(folder / "sys_vendor") << text;
    }

    testbed::TempDir root;
};

TEST_F(DeviceManufacturerTest, TheFirmwareVendorElseUnknown) {
    // No vendor file exists yet. A missing file and one holding only white space both give
    // "unknown", while a real name loses its outer white space and keeps its inner spaces.
    EXPECT_EQ(deviceManufacturer(), "unknown");
    vendor("  \n");
    EXPECT_EQ(deviceManufacturer(), "unknown");
    vendor("Framework Computer Inc \n");
    EXPECT_EQ(deviceManufacturer(), "Framework Computer Inc");
}

// Keeps the keys of each change notice as one entry, so a test can tell one notice with two keys
// from two notices with one.
class RecordingSettings : public settora::SettoraObserver {
public:
    void settora(settora::Settora&, const std::vector<settora::PreferenceKey>& keys) override {
        notices.record(keys);
    }
    testbed::Recorder<std::vector<settora::PreferenceKey>> notices;
};

// One case: what the user has stored, what the server offers, the regions known locally, then the
// expected settings. The flag drawn tells whether a random region must be picked.
struct DefaultsRow {
    const char* name;
    std::string storedLocation;
    std::optional<std::string> storedProtocol;
    std::string defaultRegion;
    std::string defaultProtocol;
    std::vector<std::string> regions;
    std::string location;
    bool optimal;
    std::optional<std::string> protocol;
    bool drawn = false;
};

TEST(ServerDefaultsTest, OnlyWhatTheUserHasNotChosenIsFilledIn) {
    testbed::LogCapture home;
    // clang-format off
    const DefaultsRow rows[] = {
        // name                               stored location, protocol  default region, protocol  regions             location     optimal protocol drawn
        {"stored choices kept",                "de-fra", "tcp",           "us-nyc", "wg",           {"r1"},             "de-fra",    false,  "tcp"},
        {"default location known",             "",       std::nullopt,    "us-nyc", "wg",           {"r1"},             "id-us-nyc", true,   "wg"},
        {"unknown default, a random region",   "",       std::nullopt,    "xx-none", "udp",         {"r1", "r2", "r3"}, "r2",        true,   "udp",   true},
        {"no regions at all",                  "",       std::nullopt,    "xx-none", "tcp",         {},                 "",          true,   "tcp"},
        {"unknown default protocol",           "de-fra", std::nullopt,    "us-nyc", "l2tp",         {"r1"},             "de-fra",    false,  "ipsec"},
        {"unreadable stored protocol",         "de-fra", "WG",            "us-nyc", "sws",          {"r1"},             "de-fra",    false,  "sws"},
    };
    // clang-format on
    int user = 100;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own identifier, from 101 on, so it does not start from what an earlier
        // row saved.
        auto settings = settora::Settora::create({.identifier = std::to_string(++user)});
        settings->setCurrentLocation(row.storedLocation);
        settings->setConnectionProtocolString(row.storedProtocol);
        const auto observer = std::make_shared<RecordingSettings>();
        // Observing starts only after the stored values are set, because the check below takes the
        // first notice as the one caused by the defaults.
        settings->addObserver(observer);

        parlon::DefaultValues defaults;
        defaults.location.region = row.defaultRegion;
        defaults.protocol = row.defaultProtocol;
        std::vector<std::size_t> draws;
        applyServerDefaults(
            *settings, defaults,
            {.identifierForRegion = [](const std::string& code) -> std::optional<std::string> {
                 // The only region that can be looked up; "xx-none" therefore takes the path for
                 // an unknown default.
                 if (code == "us-nyc") return "id-us-nyc";
                 return std::nullopt;
             },
             .regionIdentifiers = [&row] { return row.regions; },
             .randomIndex =
                 [&draws](std::size_t count) {
                     // Makes the draw predictable: three regions give index 3 / 2 = 1, which is
                     // "r2". With no regions no draw may happen, as no index would be valid.
                     draws.push_back(count);
                     return count / 2;
                 }});

        EXPECT_EQ(settings->currentLocation(), row.location);
        EXPECT_EQ(settings->shouldUseOptimalLocation(), row.optimal);
        EXPECT_EQ(settings->connectionProtocolString(), row.protocol);
        if (row.storedLocation.empty()) {
            // The location and the optimal flag change in one batch.
            const auto notices = observer->notices.values();
            ASSERT_FALSE(notices.empty());
            // With no region to choose, the location stays empty and only the optimal flag
            // changes, hence one key instead of two.
            EXPECT_EQ(notices.front().size(), row.location.empty() ? 1u : 2u);
        }
        // Only an unknown default location draws, over every region.
        EXPECT_EQ(draws,
                  row.drawn ? std::vector<std::size_t>{row.regions.size()} : std::vector<std::size_t>{});

        std::weak_ptr<settora::Settora> saving = settings;
        settings.reset();
        // The home is shared by all rows, so each row's settings must be gone before the next row
        // starts and before the home is removed.
        ASSERT_TRUE(testbed::waitFor([&] { return saving.expired(); }));
    }
}

TEST(SettoraWLANPreferencesTest, StoredRuleTextsOnlyAnExactMatchCounts) {
    testbed::LogCapture home;
    auto settings = settora::Settora::create({.identifier = "300"});
    auto wlanPreferences = facetta::SettoraWLANPreferences::create(settings);
    // Created once, before the texts change: the getters must follow the settings' current values,
    // not a copy taken at creation.
    const auto& preferences = *wlanPreferences;
    // Nothing stored: ask for both.
    EXPECT_EQ(preferences.securedWiFiRule(), skyvet::WiFiRule::ask);
    EXPECT_EQ(preferences.unsecuredWiFiRule(), skyvet::WiFiRule::ask);
    const std::pair<std::string, skyvet::WiFiRule> rows[] = {
        {"connect", skyvet::WiFiRule::connect}, {"disconnect", skyvet::WiFiRule::disconnect},
        {"skip", skyvet::WiFiRule::skip},       {"ask", skyvet::WiFiRule::ask},
        {"Skip", skyvet::WiFiRule::ask},        {" connect", skyvet::WiFiRule::ask},
    };
    // A wrong capital or a leading space is not repaired: "Skip" and " connect" both fall back to
    // ask.
    for (const auto& [text, rule] : rows) {
        SCOPED_TRACE(text);
        settings->setSecuredWiFiRuleString(text);
        settings->setUnsecuredWiFiRuleString(text);
        EXPECT_EQ(preferences.securedWiFiRule(), rule);
        EXPECT_EQ(preferences.unsecuredWiFiRule(), rule);
    }
    // Different texts for the two networks show that neither getter reads the other's setting,
    // which the rows above, with equal texts, cannot.
    settings->setSecuredWiFiRuleString("skip");
    settings->setUnsecuredWiFiRuleString("disconnect");
    EXPECT_EQ(preferences.securedWiFiRule(), skyvet::WiFiRule::skip);
    EXPECT_EQ(preferences.unsecuredWiFiRule(), skyvet::WiFiRule::disconnect);

    // Queued saves hold the module: the home goes once the last one has written into it, not
    // before, when the save would make the home's folders again in the temporary folder.
    std::weak_ptr<settora::Settora> saving = settings;
    settings.reset();
    // Made from the same shared settings, so it is released too before waiting for the last owner
    // to let go.
    wlanPreferences.reset();
    ASSERT_TRUE(testbed::waitFor([&] { return saving.expired(); }));
}

}  // namespace
}  // namespace tavrin
