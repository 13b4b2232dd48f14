/*
 * Fixes the exact texts that analytics events and raw-value enumerations produce. One table pairs
 * events with the name and payload they must report, and a second test separates equality by case
 * from equality by value. The last test converts enumerators to text and back and rejects near
 * misses. Comparisons are letter by letter, so changing a name or key in the code requires the
 * same change here.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "facetta/Configuration.h"
#include "facetta/CoreEvent.h"
#include "facetta/UITraceCategory.h"

namespace {

using facetta::CoreEvent;
using Payload = std::map<std::string, std::string>;
using Source = CoreEvent::Source;

// Payloads are maps, so the order of the keys in a row does not matter, but a missing or
// additional key fails the row.
TEST(CoreEventTests, EveryCaseHasItsNameAndExactPayloadAndNoMeasurements) {
    struct Case {
        CoreEvent event;
        std::string name;
        // No payload is different from a payload with an empty value: firstLaunch() gives nullopt,
        // while signupFailed("") still gives a "reason" key with empty text.
        std::optional<Payload> payload;
    };
    // Flags mostly become "on" or "off", but sessionStart turns its flag into "agent" or "user".
    // Argument order and key order are unrelated: clickProtocolChange takes the protocol first and
    // the source second. In toggleAdblock(true, false, true) the false in the middle belongs to
    // antiTracking.
    const Case cases[] = {
        {CoreEvent::sessionStart(true), "Session start", Payload{{"source", "agent"}}},
        {CoreEvent::sessionStart(false), "Session start", Payload{{"source", "user"}}},
        {CoreEvent::loginFailed("bad password"), "Login failed", Payload{{"reason", "bad password"}}},
        {CoreEvent::signupFailed(""), "Signup failed", Payload{{"reason", ""}}},
        {CoreEvent::clickDisconnectButton(Source::menu), "Disconnect button clicked",
         Payload{{"source", "menu"}}},
        {CoreEvent::clickConnectButton(Source::window), "Connect button clicked",
         Payload{{"source", "window"}}},
        {CoreEvent::clickAddFavoriteLocation("fr-par | fr-lyo |"), "Add Favorite Server",
         Payload{{"regions", "fr-par | fr-lyo |"}}},
        {CoreEvent::locationChanged(Source::window, "de-ber"), "Click Location Change",
         Payload{{"source", "window"}, {"region", "de-ber"}}},
        {CoreEvent::updateFrom("4.1.0"), "Update installed", Payload{{"oldVersion", "4.1.0"}}},
        {CoreEvent::clickProtocolChange("wg", Source::touchBar), "Click Protocol Change",
         Payload{{"source", "touchBar"}, {"protocol", "wg"}}},
        {CoreEvent::toggleKillSwitch(false, Source::touchBar), "Toggle kill switch",
         Payload{{"source", "touchBar"}, {"state", "off"}}},
        {CoreEvent::toggleAutoconnect(true), "Toggle autoconnect", Payload{{"state", "on"}}},
        {CoreEvent::toggleNotifications(false), "Toggle notifications", Payload{{"state", "off"}}},
        {CoreEvent::toggleLaunchAtStart(true), "Toggle launch at start", Payload{{"state", "on"}}},
        {CoreEvent::toggleAdblock(true, false, true), "Toggle adblock",
         Payload{{"anitMaliciousWebsites", "on"}, {"antiTracking", "off"}, {"adBlock", "on"}}},
        {CoreEvent::toggleWiFiPtotection(true), "Toggle WiFi protection", Payload{{"enabled", "on"}}},
        {CoreEvent::secureRuleChange("skip"), "Change Secure WiFi rule", Payload{{"rule", "skip"}}},
        {CoreEvent::unsecureRuleChange("ask"), "Change Unecure WiFi rule", Payload{{"rule", "ask"}}},
        {CoreEvent::firstLaunch(), "Launch first time", std::nullopt},
        {CoreEvent::loginShown(), "Login shown", std::nullopt},
        {CoreEvent::loginButtonClicked(), "Login button clicked", std::nullopt},
        {CoreEvent::loginSucceeded(), "Login succeeded", std::nullopt},
        {CoreEvent::signupShown(), "Signup shown", std::nullopt},
        {CoreEvent::signupButtonClicked(), "Signup button clicked", std::nullopt},
        {CoreEvent::signupSucceeded(), "Signup succeeded", std::nullopt},
        {CoreEvent::userLoaded(), "User Loaded", std::nullopt},
        {CoreEvent::protectYourDataClicked(), "Protect your data clicked", std::nullopt},
        {CoreEvent::mainScreenShown(), "Main screen shown", std::nullopt},
        {CoreEvent::mainScreenShownInitial(), "Main screen shown initial", std::nullopt},
        {CoreEvent::locationsButtonClicked(), "Locations button clicked", std::nullopt},
        {CoreEvent::myAccountClicked(), "My account clicked", std::nullopt},
        {CoreEvent::logoutClicked(), "Log out clicked", std::nullopt},
        {CoreEvent::generalClicked(), "General clicked", std::nullopt},
        {CoreEvent::privacyClicked(), "Privacy clicked", std::nullopt},
        {CoreEvent::advancedClicked(), "Advanced clicked", std::nullopt},
        {CoreEvent::showTermsOfUse(), "Terms of use", std::nullopt},
        {CoreEvent::showPrivacyPolicy(), "Privacy policy", std::nullopt},
        {CoreEvent::helpClick(), "Faq", std::nullopt},
        {CoreEvent::ipDetailsClick(), "IP Details click", std::nullopt},
        {CoreEvent::updateShown(), "Update Shown", std::nullopt},
        {CoreEvent::updateClick(), "Update Click", std::nullopt},
    };
    // Collects the distinct names, so two different events that share a name by mistake lower the
    // final count.
    std::set<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event.name(), c.name);
        EXPECT_EQ(c.event.payload(), c.payload);
        // Holds for every row, including those that carry a payload.
        EXPECT_EQ(c.event.measurements(), std::nullopt);
        // Through the sink's abstract view as well.
        const facetta::AnalyticEvent& event = c.event;
        EXPECT_EQ(event.name(), c.name);
        names.insert(c.name);
    }
    // The table has 41 rows, and the two sessionStart rows share one name, which leaves 40. A row
    // for a new event raises this number by one, while another row for an event already listed
    // does not.
    EXPECT_EQ(names.size(), 40u);
}

// Covers the ways two events can differ: same case with another value, another case with the same
// value, and different cases that have no value at all.
TEST(CoreEventTests, EventsEqualOnlyWithTheSameCaseAndValues) {
    EXPECT_EQ(CoreEvent::toggleAutoconnect(true), CoreEvent::toggleAutoconnect(true));
    EXPECT_FALSE(CoreEvent::toggleAutoconnect(true) == CoreEvent::toggleAutoconnect(false));
    // Both payloads are "state" = "on", so comparing payloads alone would wrongly call these
    // equal.
    EXPECT_FALSE(CoreEvent::toggleAutoconnect(true) == CoreEvent::toggleNotifications(true));
    // Same text under the same "reason" key; only the case tells the two apart.
    EXPECT_FALSE(CoreEvent::loginFailed("x") == CoreEvent::signupFailed("x"));
    EXPECT_FALSE(CoreEvent::updateShown() == CoreEvent::updateClick());
    EXPECT_EQ(CoreEvent::updateClick(), CoreEvent::updateClick());
}

TEST(CoreEventTests, RawValueEnumerationsReadBackOnlyTheirExactTexts) {
    // Going through the listed cases means that an enumerator added to that list is checked
    // without editing this test.
    for (const auto source : platform::allCases<Source>()) {
        EXPECT_EQ(platform::fromRaw<Source>(rawValue(source)), source);
    }
    // The round trip above would pass with any consistent spelling, so one text is fixed
    // literally.
    EXPECT_EQ(rawValue(Source::touchBar), "touchBar");
    // Reading back does not fold letter case, trim spaces or fall back to a default: a wrong
    // capital, a leading space and an empty text each give nullopt.
    for (const char* text : {"TouchBar", "touchbar", "", " menu"}) {
        EXPECT_EQ(platform::fromRaw<Source>(text), std::nullopt) << text;
    }
    EXPECT_EQ(platform::fromRaw<facetta::UITraceCategory>("location"), facetta::UITraceCategory::location);
    EXPECT_EQ(platform::fromRaw<facetta::UITraceCategory>("Location"), std::nullopt);
    using Features = facetta::Configuration::Features;
    // The same two checks for the features: a round trip over the listed cases, then one literal
    // spelling and one with wrong capitals.
    for (const auto feature : platform::allCases<Features>()) {
        EXPECT_EQ(platform::fromRaw<Features>(rawValue(feature)), feature);
    }
    EXPECT_EQ(platform::fromRaw<Features>("openVPNPureWeb"), Features::openVPNPureWeb);
    EXPECT_EQ(platform::fromRaw<Features>("KillSwitch"), std::nullopt);
}

}  // namespace
