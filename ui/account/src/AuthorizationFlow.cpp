/*
 * Gives names to authorization actions and decides how the window moves from one step to another:
 * the transition to play and the events that go with it.
 */
#include "facetta/AuthorizationFlow.h"

namespace facetta {

// The name is found by the variant's index, so kNames must keep the order of the alternatives.
std::string_view describe(const AuthorizationItemAction& action) {
    static constexpr std::array<std::string_view, std::variant_size_v<AuthorizationItemAction>> kNames{
        "login", "register", "restorePassword", "otpCheck", "recoverCode", "policyAgree"};
    return kNames.at(action.index());
}

StepMove stepMove(TabItemIdentifier to, TabItemIdentifier from) {
    using T = TabItemIdentifier;
    switch (to) {
        case T::signIn:
            return {transitionSlideBackward, {CoreEvent::loginShown()}};
        case T::signUp:
            // Only signUp and otpCheck depend on where the user comes from: policy to signUp
            // slides backward with two events, signIn to signUp slides forward with one.
            if (from == T::policy) {
                return {transitionSlideBackward,
                        {CoreEvent::protectYourDataClicked(), CoreEvent::signupShown()}};
            }
            return {transitionSlideForward, {CoreEvent::signupShown()}};
        case T::resetPassword:
            return {transitionSlideForward, {}};
        case T::onboarding:
            return {transitionCrossfade, {}};
        case T::policy:
            return {transitionSlideBackward, {}};
        case T::otpCheck:
            return {from == T::recoverCode ? transitionSlideForward : transitionSlideBackward, {}};
        case T::recoverCode:
            return {transitionSlideBackward, {}};
    }
    return {};
}

}  // namespace facetta
