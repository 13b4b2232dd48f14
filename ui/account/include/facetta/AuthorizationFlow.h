#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "facetta/AuthorizationErrorReason.h"
#include "facetta/CoreEvent.h"
#include "facetta/SlideTransition.h"
#include "platform/base/RawValueEnumeration.h"
#include "platform/error/Error.h"

namespace facetta {

class StepTouchBar;
class UIAnalitycsManagement;
namespace touchbar {
class TouchBar;
}

// The steps of the signed-out user, in the container's tab order.
enum class TabItemIdentifier { signIn, signUp, resetPassword, onboarding, policy, otpCheck, recoverCode };

constexpr std::string_view rawValue(TabItemIdentifier value) {
    switch (value) {
        case TabItemIdentifier::signIn:
            return "signIn";
        case TabItemIdentifier::signUp:
            return "signUp";
        case TabItemIdentifier::resetPassword:
            return "resetPassword";
        case TabItemIdentifier::onboarding:
            return "onboarding";
        case TabItemIdentifier::policy:
            return "policy";
        case TabItemIdentifier::otpCheck:
            return "otpCheck";
        case TabItemIdentifier::recoverCode:
            return "recoverCode";
    }
    return {};
}

// What a step asks the program to do. The payloads are what the user typed: nothing prints them.
namespace authorization_action {
struct login {
    std::string email;
    std::string password;
    bool operator==(const login&) const = default;
};
struct register_ {
    std::string email;
    std::string password;
    bool operator==(const register_&) const = default;
};
struct restorePassword {
    std::string email;
    bool operator==(const restorePassword&) const = default;
};
struct otpCheck {
    std::string code;
    bool operator==(const otpCheck&) const = default;
};
struct recoverCode {
    std::string code;
    bool operator==(const recoverCode&) const = default;
};
struct policyAgree {
    bool operator==(const policyAgree&) const = default;
};
}  // namespace authorization_action

using AuthorizationItemAction =
    std::variant<authorization_action::login, authorization_action::register_,
                 authorization_action::restorePassword, authorization_action::otpCheck,
                 authorization_action::recoverCode, authorization_action::policyAgree>;

// The case's name alone, for logs.
std::string_view describe(const AuthorizationItemAction& action);

// The program's answer: no error means the request succeeded.
using AuthorizationCompletion =
    std::function<void(std::optional<platform::Error> error, std::optional<AuthorizationErrorReason> reason)>;

class AuthorizationTabViewController;

// The program, which carries out the steps' requests. Called on a worker thread; it may answer on
// any thread.
class AuthorizationTabViewControllerDelegate {
public:
    virtual ~AuthorizationTabViewControllerDelegate() = default;
    virtual void authorizationTabViewControllerDidRequest(AuthorizationTabViewController& controller,
                                                          const AuthorizationItemAction& action,
                                                          AuthorizationCompletion completion) = 0;
};

// What a step asks of its container.
class AuthorizationItemDelegate {
public:
    virtual ~AuthorizationItemDelegate() = default;
    virtual void request(const AuthorizationItemAction& action, AuthorizationCompletion completion) = 0;
    virtual void move(TabItemIdentifier to, TabItemIdentifier from) = 0;
};

// A step of the container.
class AuthorizationItem {
public:
    virtual ~AuthorizationItem() = default;
    virtual std::weak_ptr<AuthorizationItemDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<AuthorizationItemDelegate> delegate) = 0;
    virtual std::weak_ptr<UIAnalitycsManagement> analyticsManager() const = 0;
    virtual void setAnalyticsManager(std::weak_ptr<UIAnalitycsManagement> manager) = 0;
    // The step's touch bar; none for a step without one.
    virtual std::shared_ptr<touchbar::TouchBar> touchBar() { return nullptr; }
};

// How the container moves to a step and what it reports: every step change goes through it.
struct StepMove {
    TransitionOptions options = transitionNone;
    std::vector<CoreEvent> events;
};
StepMove stepMove(TabItemIdentifier to, TabItemIdentifier from);

}  // namespace facetta

template <>
struct platform::RawValues<facetta::TabItemIdentifier> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "AuthorizationTabViewController.TabItemIdentifier";
    using T = facetta::TabItemIdentifier;
    static constexpr std::array allCases{T::signIn, T::signUp,   T::resetPassword, T::onboarding,
                                         T::policy, T::otpCheck, T::recoverCode};
};
