/*
 * Builds analytics events as values: a static factory wraps a case's data in a private struct type
 * and stores it in one variant, from which name and payload answer the AnalyticEvent interface.
 * Cases without data get their types from the Plain enumeration, so its order and count shape the
 * variant. A new case with data needs a struct, a place in the variant's list and a factory; one
 * without data needs an enumerator and a factory.
 */
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "facetta/AnalyticEvent.h"
#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// An analytics event of the interface or the program: a name and an optional payload of texts.
class CoreEvent final : public AnalyticEvent {
public:
    // Where a user action came from.
    enum class Source { menu, window, touchBar };

    // The constructor from a value is private, so these factories are how other code makes an
    // event of a chosen case.
    static CoreEvent sessionStart(bool byAgent);
    static CoreEvent loginFailed(std::string reason);
    static CoreEvent signupFailed(std::string reason);
    static CoreEvent clickDisconnectButton(Source source);
    static CoreEvent clickConnectButton(Source source);
    static CoreEvent clickAddFavoriteLocation(std::string regions);
    static CoreEvent locationChanged(Source source, std::string region);
    static CoreEvent updateFrom(std::string oldVersion);
    static CoreEvent clickProtocolChange(std::string protocolName, Source source);
    static CoreEvent toggleKillSwitch(bool state, Source source);
    static CoreEvent toggleAutoconnect(bool state);
    static CoreEvent toggleNotifications(bool state);
    static CoreEvent toggleLaunchAtStart(bool state);
    // Three bools in a row: a swapped pair still compiles and reports the wrong settings. The
    // order matches the fields of ToggleAdblock.
    static CoreEvent toggleAdblock(bool antiMaliciousWebsites, bool antiTracking, bool adBlock);
    static CoreEvent toggleWiFiPtotection(bool enabled);
    static CoreEvent secureRuleChange(std::string rule);
    static CoreEvent unsecureRuleChange(std::string rule);
    static CoreEvent firstLaunch();
    static CoreEvent loginShown();
    static CoreEvent loginButtonClicked();
    static CoreEvent loginSucceeded();
    static CoreEvent signupShown();
    static CoreEvent signupButtonClicked();
    static CoreEvent signupSucceeded();
    static CoreEvent userLoaded();
    static CoreEvent protectYourDataClicked();
    static CoreEvent mainScreenShown();
    static CoreEvent mainScreenShownInitial();
    static CoreEvent locationsButtonClicked();
    static CoreEvent myAccountClicked();
    static CoreEvent logoutClicked();
    static CoreEvent generalClicked();
    static CoreEvent privacyClicked();
    static CoreEvent advancedClicked();
    static CoreEvent showTermsOfUse();
    static CoreEvent showPrivacyPolicy();
    static CoreEvent helpClick();
    static CoreEvent ipDetailsClick();
    static CoreEvent updateShown();
    static CoreEvent updateClick();

    std::string name() const override;
    // The map holds only texts, so a bool or a Source has to be turned into a string first. An
    // empty optional, unlike an empty map, says there is no payload at all.
    std::optional<std::map<std::string, std::string>> payload() const override;
    // Events carry no measurements.
    std::optional<std::map<std::string, int>> measurements() const override { return std::nullopt; }

    // Variants are equal when the same alternative is active and its values match, so
    // loginFailed("x") differs from signupFailed("x"). Each alternative needs its own operator==
    // for this to compile.
    friend bool operator==(const CoreEvent& left, const CoreEvent& right) {
        return left.value_ == right.value_;
    }

private:
    // The cases that carry no values, in declaration order.
    enum class Plain {
        // Values run from 0 without gaps and must stay so, because the indices 0, 1, 2 and on are
        // cast back to Plain to form the types.
        firstLaunch,
        loginShown,
        loginButtonClicked,
        loginSucceeded,
        signupShown,
        signupButtonClicked,
        signupSucceeded,
        userLoaded,
        protectYourDataClicked,
        mainScreenShown,
        mainScreenShownInitial,
        locationsButtonClicked,
        myAccountClicked,
        logoutClicked,
        generalClicked,
        privacyClicked,
        advancedClicked,
        showTermsOfUse,
        showPrivacyPolicy,
        helpClick,
        ipDetailsClick,
        updateShown,
        // Has to stay last: kPlainCount is taken from it, and a case added below would get no
        // alternative, so plain would not compile for it.
        updateClick,
    };
    struct SessionStart {
        bool byAgent;
        friend bool operator==(const SessionStart&, const SessionStart&) = default;
    };
    // Same shape as SignupFailed, yet a type of its own: two bare std::string alternatives could
    // not be told apart by type.
    struct LoginFailed {
        std::string reason;
        friend bool operator==(const LoginFailed&, const LoginFailed&) = default;
    };
    struct SignupFailed {
        std::string reason;
        friend bool operator==(const SignupFailed&, const SignupFailed&) = default;
    };
    struct ClickDisconnectButton {
        Source source;
        friend bool operator==(const ClickDisconnectButton&, const ClickDisconnectButton&) = default;
    };
    struct ClickConnectButton {
        Source source;
        friend bool operator==(const ClickConnectButton&, const ClickConnectButton&) = default;
    };
    struct ClickAddFavoriteLocation {
        std::string regions;
        friend bool operator==(const ClickAddFavoriteLocation&, const ClickAddFavoriteLocation&) = default;
    };
    struct LocationChanged {
        Source source;
        std::string region;
        friend bool operator==(const LocationChanged&, const LocationChanged&) = default;
    };
    struct UpdateFrom {
        std::string oldVersion;
        friend bool operator==(const UpdateFrom&, const UpdateFrom&) = default;
    };
    struct ClickProtocolChange {
        std::string protocolName;
        Source source;
        friend bool operator==(const ClickProtocolChange&, const ClickProtocolChange&) = default;
    };
    struct ToggleKillSwitch {
        bool state;
        Source source;
        friend bool operator==(const ToggleKillSwitch&, const ToggleKillSwitch&) = default;
    };
    struct ToggleAutoconnect {
        bool state;
        friend bool operator==(const ToggleAutoconnect&, const ToggleAutoconnect&) = default;
    };
    struct ToggleNotifications {
        bool state;
        friend bool operator==(const ToggleNotifications&, const ToggleNotifications&) = default;
    };
    struct ToggleLaunchAtStart {
        bool state;
        friend bool operator==(const ToggleLaunchAtStart&, const ToggleLaunchAtStart&) = default;
    };
    struct ToggleAdblock {
        bool antiMaliciousWebsites;
        bool antiTracking;
        bool adBlock;
        friend bool operator==(const ToggleAdblock&, const ToggleAdblock&) = default;
    };
    struct ToggleWiFiPtotection {
        bool enabled;
        friend bool operator==(const ToggleWiFiPtotection&, const ToggleWiFiPtotection&) = default;
    };
    struct SecureRuleChange {
        std::string rule;
        friend bool operator==(const SecureRuleChange&, const SecureRuleChange&) = default;
    };
    struct UnsecureRuleChange {
        std::string rule;
        friend bool operator==(const UnsecureRuleChange&, const UnsecureRuleChange&) = default;
    };
    // One type per valueless case, so that each stays its own alternative.
    template <Plain P>
    struct Valueless {
        // Lets code that visits the variant get the enumerator back from the type, as the object
        // itself stores nothing.
        static constexpr Plain kCase = P;
        friend bool operator==(const Valueless&, const Valueless&) = default;
    };

    template <std::size_t... I>
    static auto valuelessVariant(std::index_sequence<I...>)
        -> std::variant<SessionStart, LoginFailed, SignupFailed, ClickDisconnectButton, ClickConnectButton,
                        ClickAddFavoriteLocation, LocationChanged, UpdateFrom, ClickProtocolChange,
                        ToggleKillSwitch, ToggleAutoconnect, ToggleNotifications, ToggleLaunchAtStart,
                        ToggleAdblock, ToggleWiFiPtotection, SecureRuleChange, UnsecureRuleChange,
                        Valueless<static_cast<Plain>(I)>...>;
    // updateClick is 22, so this is 23 and the variant has 17 + 23 = 40 alternatives.
    static constexpr std::size_t kPlainCount = static_cast<std::size_t>(Plain::updateClick) + 1;
    using Value = decltype(valuelessVariant(std::make_index_sequence<kPlainCount>{}));

    explicit CoreEvent(Value value) : value_(std::move(value)) {}
    // For Plain::loginShown, enumerator 1, this stores the alternative with index 17 + 1 = 18.
    template <Plain P>
    static CoreEvent plain() {
        return CoreEvent(Valueless<P>{});
    }
    static std::string_view plainName(Plain plain);

    Value value_;
};

std::string_view rawValue(CoreEvent::Source source);

}  // namespace facetta

template <>
struct platform::RawValues<facetta::CoreEvent::Source> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "CoreEvent.Source";
    // Kept by hand: a new Source must be added here too, as the array takes its size from this
    // list and the compiler does not notice a case left out.
    static constexpr std::array allCases{facetta::CoreEvent::Source::menu, facetta::CoreEvent::Source::window,
                                         facetta::CoreEvent::Source::touchBar};
};
