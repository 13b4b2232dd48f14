/*
 * Describes the events the application reports, each with a display name and an optional set of
 * string values. The factory functions are the way in: those with arguments wrap a small struct,
 * and those without go through plain<>(), whose type carries a Plain enumerator. name() and
 * payload() then visit the stored value and pick their result by its type at compile time. A new
 * event therefore needs a factory and a name, and a branch in payload() if it carries data.
 */
#include "facetta/CoreEvent.h"

#include <type_traits>
#include <utility>

namespace facetta {
namespace {

using Payload = std::map<std::string, std::string>;

// Switch states are reported as the words on and off, not as true and false.
std::string onOff(bool value) { return value ? "on" : "off"; }
// Copies the name into a string because the payload map owns its values.
std::string text(CoreEvent::Source source) { return std::string(rawValue(source)); }

}  // namespace

// The flag is reported as a source of its own kind: true gives agent and false gives user, unlike
// the Source values used by other events.
CoreEvent CoreEvent::sessionStart(bool byAgent) { return CoreEvent(SessionStart{byAgent}); }
// The reason is passed on as it comes, under the key reason; a failed signup reports its own in
// the same way.
CoreEvent CoreEvent::loginFailed(std::string reason) { return CoreEvent(LoginFailed{std::move(reason)}); }
CoreEvent CoreEvent::signupFailed(std::string reason) { return CoreEvent(SignupFailed{std::move(reason)}); }
// Source tells which part of the interface was used, so the same action from the menu and from the
// window shares one event name and differs in the payload.
CoreEvent CoreEvent::clickDisconnectButton(Source source) { return CoreEvent(ClickDisconnectButton{source}); }
CoreEvent CoreEvent::clickConnectButton(Source source) { return CoreEvent(ClickConnectButton{source}); }
// Takes all regions as one string and reports it unchanged; no splitting or joining happens here.
CoreEvent CoreEvent::clickAddFavoriteLocation(std::string regions) {
    return CoreEvent(ClickAddFavoriteLocation{std::move(regions)});
}
CoreEvent CoreEvent::locationChanged(Source source, std::string region) {
    return CoreEvent(LocationChanged{source, std::move(region)});
}
// Carries the version that was replaced, not the one now running.
CoreEvent CoreEvent::updateFrom(std::string oldVersion) {
    return CoreEvent(UpdateFrom{std::move(oldVersion)});
}
// The arguments come in the opposite order to locationChanged(), where the source is first. The
// types differ, so a swapped call does not compile.
CoreEvent CoreEvent::clickProtocolChange(std::string protocolName, Source source) {
    return CoreEvent(ClickProtocolChange{std::move(protocolName), source});
}
// For example, true from the window gives the name "Toggle kill switch" with source set to window
// and state set to on.
CoreEvent CoreEvent::toggleKillSwitch(bool state, Source source) {
    return CoreEvent(ToggleKillSwitch{state, source});
}
// This toggle and the next two carry a state alone and no source; payload() handles the three in
// one branch.
CoreEvent CoreEvent::toggleAutoconnect(bool state) { return CoreEvent(ToggleAutoconnect{state}); }
CoreEvent CoreEvent::toggleNotifications(bool state) { return CoreEvent(ToggleNotifications{state}); }
CoreEvent CoreEvent::toggleLaunchAtStart(bool state) { return CoreEvent(ToggleLaunchAtStart{state}); }
// Reports the three settings together, so each event gives the whole state and not just the one
// that changed. All are bool, so the compiler cannot catch a wrong order.
CoreEvent CoreEvent::toggleAdblock(bool antiMaliciousWebsites, bool antiTracking, bool adBlock) {
    return CoreEvent(ToggleAdblock{antiMaliciousWebsites, antiTracking, adBlock});
}
// Reported under the key enabled, where the other single toggles use state.
CoreEvent CoreEvent::toggleWiFiPtotection(bool enabled) { return CoreEvent(ToggleWiFiPtotection{enabled}); }
// The secure and unsecure rule events have the same payload, a single rule, and are told apart by
// name alone.
CoreEvent CoreEvent::secureRuleChange(std::string rule) {
    return CoreEvent(SecureRuleChange{std::move(rule)});
}
CoreEvent CoreEvent::unsecureRuleChange(std::string rule) {
    return CoreEvent(UnsecureRuleChange{std::move(rule)});
}
// From here on the events carry no data. The enumerator is a template argument, so it is part of
// the stored type and name() can read it back as E::kCase.
CoreEvent CoreEvent::firstLaunch() { return plain<Plain::firstLaunch>(); }
CoreEvent CoreEvent::loginShown() { return plain<Plain::loginShown>(); }
CoreEvent CoreEvent::loginButtonClicked() { return plain<Plain::loginButtonClicked>(); }
CoreEvent CoreEvent::loginSucceeded() { return plain<Plain::loginSucceeded>(); }
CoreEvent CoreEvent::signupShown() { return plain<Plain::signupShown>(); }
CoreEvent CoreEvent::signupButtonClicked() { return plain<Plain::signupButtonClicked>(); }
CoreEvent CoreEvent::signupSucceeded() { return plain<Plain::signupSucceeded>(); }
CoreEvent CoreEvent::userLoaded() { return plain<Plain::userLoaded>(); }
CoreEvent CoreEvent::protectYourDataClicked() { return plain<Plain::protectYourDataClicked>(); }
CoreEvent CoreEvent::mainScreenShown() { return plain<Plain::mainScreenShown>(); }
// A separate event from mainScreenShown(), with its own name; choosing between the two is up to
// the caller.
CoreEvent CoreEvent::mainScreenShownInitial() { return plain<Plain::mainScreenShownInitial>(); }
CoreEvent CoreEvent::locationsButtonClicked() { return plain<Plain::locationsButtonClicked>(); }
CoreEvent CoreEvent::myAccountClicked() { return plain<Plain::myAccountClicked>(); }
CoreEvent CoreEvent::logoutClicked() { return plain<Plain::logoutClicked>(); }
CoreEvent CoreEvent::generalClicked() { return plain<Plain::generalClicked>(); }
CoreEvent CoreEvent::privacyClicked() { return plain<Plain::privacyClicked>(); }
CoreEvent CoreEvent::advancedClicked() { return plain<Plain::advancedClicked>(); }
CoreEvent CoreEvent::showTermsOfUse() { return plain<Plain::showTermsOfUse>(); }
CoreEvent CoreEvent::showPrivacyPolicy() { return plain<Plain::showPrivacyPolicy>(); }
CoreEvent CoreEvent::helpClick() { return plain<Plain::helpClick>(); }
CoreEvent CoreEvent::ipDetailsClick() { return plain<Plain::ipDetailsClick>(); }
CoreEvent CoreEvent::updateShown() { return plain<Plain::updateShown>(); }
CoreEvent CoreEvent::updateClick() { return plain<Plain::updateClick>(); }

// Maps each event without data to its reported name. The names are written out because they do not
// follow from the enumerators: helpClick is reported as "Faq" and logoutClicked as "Log out
// clicked". The switch has no default, so a compiler that checks enum switches can warn about a
// missing case.
std::string_view CoreEvent::plainName(Plain plain) {
    switch (plain) {
        case Plain::firstLaunch:
            return "Launch first time";
        case Plain::loginShown:
            return "Login shown";
        case Plain::loginButtonClicked:
            return "Login button clicked";
        case Plain::loginSucceeded:
            return "Login succeeded";
        case Plain::signupShown:
            return "Signup shown";
        case Plain::signupButtonClicked:
            return "Signup button clicked";
        case Plain::signupSucceeded:
            return "Signup succeeded";
        case Plain::userLoaded:
            return "User Loaded";
        case Plain::protectYourDataClicked:
            return "Protect your data clicked";
        case Plain::mainScreenShown:
            return "Main screen shown";
        case Plain::mainScreenShownInitial:
            return "Main screen shown initial";
        case Plain::locationsButtonClicked:
            return "Locations button clicked";
        case Plain::myAccountClicked:
            return "My account clicked";
        case Plain::logoutClicked:
            return "Log out clicked";
        case Plain::generalClicked:
            return "General clicked";
        case Plain::privacyClicked:
            return "Privacy clicked";
        case Plain::advancedClicked:
            return "Advanced clicked";
        case Plain::showTermsOfUse:
            // The reported text leaves out the "show" of the enumerator, here and for the privacy
            // policy.
            return "Terms of use";
        case Plain::showPrivacyPolicy:
            return "Privacy policy";
        case Plain::helpClick:
            return "Faq";
        case Plain::ipDetailsClick:
            return "IP Details click";
        case Plain::updateShown:
            return "Update Shown";
        case Plain::updateClick:
            return "Update Click";
    }
    // Reached just for a value outside the enumerators; the empty result keeps the function
    // defined for it.
    return "";
}

// Visits the stored event with one generic lambda that is compiled once for each alternative, so
// the choice of branch costs nothing at run time beyond the visit itself.
std::string CoreEvent::name() const {
    return std::visit(
        [](const auto& event) -> std::string {
            using E = std::decay_t<decltype(event)>;
            // Events with data are matched by type, and the final branch takes the plain ones
            // through E::kCase. A new struct without that constant and without a branch here fails
            // to compile, so its name cannot be forgotten.
            if constexpr (std::is_same_v<E, SessionStart>)
                return "Session start";
            else if constexpr (std::is_same_v<E, LoginFailed>)
                return "Login failed";
            else if constexpr (std::is_same_v<E, SignupFailed>)
                return "Signup failed";
            else if constexpr (std::is_same_v<E, ClickDisconnectButton>)
                return "Disconnect button clicked";
            else if constexpr (std::is_same_v<E, ClickConnectButton>)
                return "Connect button clicked";
            else if constexpr (std::is_same_v<E, ClickAddFavoriteLocation>)
                return "Add Favorite Server";
            else if constexpr (std::is_same_v<E, LocationChanged>)
                return "Click Location Change";
            else if constexpr (std::is_same_v<E, UpdateFrom>)
                return "Update installed";
            else if constexpr (std::is_same_v<E, ClickProtocolChange>)
                return "Click Protocol Change";
            else if constexpr (std::is_same_v<E, ToggleKillSwitch>)
                return "Toggle kill switch";
            else if constexpr (std::is_same_v<E, ToggleAutoconnect>)
                return "Toggle autoconnect";
            else if constexpr (std::is_same_v<E, ToggleNotifications>)
                return "Toggle notifications";
            else if constexpr (std::is_same_v<E, ToggleLaunchAtStart>)
                return "Toggle launch at start";
            else if constexpr (std::is_same_v<E, ToggleAdblock>)
                return "Toggle adblock";
            else if constexpr (std::is_same_v<E, ToggleWiFiPtotection>)
                return "Toggle WiFi protection";
            else if constexpr (std::is_same_v<E, SecureRuleChange>)
                return "Change Secure WiFi rule";
            else if constexpr (std::is_same_v<E, UnsecureRuleChange>)
                return "Change Unecure WiFi rule";
            else
                return std::string(plainName(E::kCase));
        },
        value_);
}

// Turns the data of an event into string pairs. Plain events give no value at all rather than an
// empty map, so callers must test the result before reading it.
std::optional<std::map<std::string, std::string>> CoreEvent::payload() const {
    // The final branch accepts whatever type is left over, so unlike name() this one still
    // compiles when a new struct with data has no branch, and its data would be dropped silently.
    return std::visit(
        [](const auto& e) -> std::optional<Payload> {
            using E = std::decay_t<decltype(e)>;
            // Each branch reads just the members its own type has; if constexpr discards the
            // others, which would not compile for it. The map sorts by key, so the order in which
            // pairs are listed has no effect.
            if constexpr (std::is_same_v<E, SessionStart>)
                return Payload{{"source", e.byAgent ? "agent" : "user"}};
            else if constexpr (std::is_same_v<E, LoginFailed> || std::is_same_v<E, SignupFailed>)
                return Payload{{"reason", e.reason}};
            else if constexpr (std::is_same_v<E, ClickDisconnectButton> ||
                               std::is_same_v<E, ClickConnectButton>)
                return Payload{{"source", text(e.source)}};
            else if constexpr (std::is_same_v<E, ClickAddFavoriteLocation>)
                return Payload{{"regions", e.regions}};
            else if constexpr (std::is_same_v<E, LocationChanged>)
                return Payload{{"source", text(e.source)}, {"region", e.region}};
            else if constexpr (std::is_same_v<E, UpdateFrom>)
                return Payload{{"oldVersion", e.oldVersion}};
            else if constexpr (std::is_same_v<E, ClickProtocolChange>)
                return Payload{{"source", text(e.source)}, {"protocol", e.protocolName}};
            else if constexpr (std::is_same_v<E, ToggleKillSwitch>)
                return Payload{{"source", text(e.source)}, {"state", onOff(e.state)}};
            else if constexpr (std::is_same_v<E, ToggleAutoconnect> ||
                               std::is_same_v<E, ToggleNotifications> ||
                               std::is_same_v<E, ToggleLaunchAtStart>)
                return Payload{{"state", onOff(e.state)}};
            else if constexpr (std::is_same_v<E, ToggleAdblock>)
                return Payload{{"anitMaliciousWebsites", onOff(e.antiMaliciousWebsites)},
                               {"antiTracking", onOff(e.antiTracking)},
                               {"adBlock", onOff(e.adBlock)}};
            else if constexpr (std::is_same_v<E, ToggleWiFiPtotection>)
                return Payload{{"enabled", onOff(e.enabled)}};
            else if constexpr (std::is_same_v<E, SecureRuleChange> || std::is_same_v<E, UnsecureRuleChange>)
                return Payload{{"rule", e.rule}};
            else
                return std::nullopt;
        },
        value_);
}

// Gives the text used as the source value in payloads. The views point to string literals, so they
// stay valid for the life of the program.
std::string_view rawValue(CoreEvent::Source source) {
    switch (source) {
        case CoreEvent::Source::menu:
            return "menu";
        case CoreEvent::Source::window:
            return "window";
        case CoreEvent::Source::touchBar:
            return "touchBar";
    }
    // A value outside the enumerators is reported as menu.
    return "menu";
}

}  // namespace facetta
