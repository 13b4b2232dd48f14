// The signed-out user's storyboard: the step container with the seven steps as its tabs, in
// their identifiers' order, and each step by its own identifier. Registered when the library loads.
#include <string>

#include "facetta/AuthorizationTabViewController.h"
#include "facetta/CodeViewControllers.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/OnboardingViewControllers.h"
#include "facetta/ResetPasswordViewController.h"
#include "facetta/SignInViewController.h"
#include "facetta/SignUpViewController.h"
#include "facetta/Storyboard.h"
#include "pantrel/ControllerRegistry.h"

namespace facetta {
namespace {

// Each call builds a new controller, so a step fetched by its identifier is not the one that sits
// in a container's tabs. The switch has no default, which lets the compiler warn when an
// enumerator is left out.
std::shared_ptr<pantrel::ViewController> makeStep(TabItemIdentifier identifier) {
    switch (identifier) {
        case TabItemIdentifier::signIn:
            return SignInViewController::create();
        case TabItemIdentifier::signUp:
            return SignUpViewController::create();
        case TabItemIdentifier::resetPassword:
            return ResetPasswordViewController::create();
        case TabItemIdentifier::onboarding:
            return OnboardingViewController::create();
        case TabItemIdentifier::policy:
            return PersonalInformationPolicyViewController::create();
        case TabItemIdentifier::otpCheck:
            return AuthenticationCodeViewController::create();
        case TabItemIdentifier::recoverCode:
            return RecoveryCodeViewController::create();
    }
    // Reached just for a value outside the cases above.
    return nullptr;
}

// The lambda runs during static initialisation, and the bool exists to give it a place to run. No
// controller is built at that point: the storyboard holds factories, and controllers appear when
// those are called.
const bool kAuthorizationStoryboardRegistered = [] {
    pantrel::ControllerRegistry::Storyboard storyboard{
        .initial = []() -> std::shared_ptr<pantrel::Controller> {
            auto container = AuthorizationTabViewController::create();
            // The order of allCases becomes the tab order. The steps go in before the container is
            // returned, because its viewDidLoad connects just the tabs it finds at that moment.
            for (const TabItemIdentifier identifier : platform::RawValues<TabItemIdentifier>::allCases) {
                container->addStep(identifier, makeStep(identifier));
            }
            return container;
        }};
    for (const TabItemIdentifier identifier : platform::RawValues<TabItemIdentifier>::allCases) {
        // The identifier is captured by value, as the loop variable is gone by the time the
        // factory runs.
        storyboard.byIdentifier.emplace(
            std::string(rawValue(identifier)),
            [identifier]() -> std::shared_ptr<pantrel::Controller> { return makeStep(identifier); });
    }
    pantrel::ControllerRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                              std::string(rawValue(Storyboard::authorization)),
                                              std::move(storyboard));
    return true;
}();

}  // namespace
}  // namespace facetta
