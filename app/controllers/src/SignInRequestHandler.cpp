/*
 * Turns an action chosen on the authorization screen into a user service call and hands the
 * outcome back through the screen's completion. Login and registration report to analytics on the
 * way, a password reset may raise an alert, and consent is settled locally. The callbacks capture
 * copies and weak references rather than the handler itself, so they can still answer after it is
 * gone. Success is reported as two empty optionals, failure as the error with the reason derived
 * from it.
 */
#include "tavrin/SignInRequestHandler.h"

#include <optional>
#include <utility>

#include "acctora/AuthorizationError.h"
#include "acctora/UserService.h"
#include "facetta/ApplicationPreferences.h"
#include "facetta/CoreEvent.h"
#include "facetta/UIAnalitycsManagement.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tavrin/ApplicationAlert.h"
#include "tavrin/AuthorizationErrorTexts.h"

namespace tavrin {

namespace {

namespace action = facetta::authorization_action;
using Completion = facetta::AuthorizationCompletion;

void answerSignIn(const Completion& completion, std::optional<platform::Error> error) {
    if (!error) {
        completion(std::nullopt, std::nullopt);
        return;
    }
    // The reason is read before the error is moved. Inside the call's argument list the order of
    // evaluation would be unspecified, and the reason could be taken from an emptied error.
    const auto blamed = reason(*error);
    completion(std::move(error), blamed);
}

}  // namespace

// Builds the text sent to analytics. An authorization error gives its own description, any other
// error only its domain and code: domain "NSURLErrorDomain" with code -1001 becomes
// "NSURLErrorDomain -1001".
std::string failureReasonText(const platform::Error& error) {
    if (error.as<acctora::AuthorizationError>() != nullptr) return error.description();
    return error.domain() + " " + std::to_string(error.code());
}

std::shared_ptr<SignInRequestHandler> SignInRequestHandler::create(
    std::shared_ptr<acctora::UserService> userService,
    std::weak_ptr<facetta::UIAnalitycsManagement> analytics, std::weak_ptr<AlertShowing> alerts) {
    return std::make_shared<SignInRequestHandler>(Private{}, std::move(userService), std::move(analytics),
                                                  std::move(alerts));
}

SignInRequestHandler::SignInRequestHandler(Private, std::shared_ptr<acctora::UserService> userService,
                                           std::weak_ptr<facetta::UIAnalitycsManagement> analytics,
                                           std::weak_ptr<AlertShowing> alerts)
    : userService_(std::move(userService)), analytics_(std::move(analytics)), alerts_(std::move(alerts)) {}

void SignInRequestHandler::authorizationTabViewControllerDidRequest(
    facetta::AuthorizationTabViewController&, const facetta::AuthorizationItemAction& action,
    Completion completion) {
    // Sign-in and sign-up: analytics first, then the answer on the main queue.
    const auto reportingOnMain = [analytics = analytics_, completion](
                                     facetta::CoreEvent succeeded,
                                     facetta::CoreEvent (*failed)(std::string)) {
        // The success event is ready beforehand, while the failure event needs the reason and so
        // comes in as a function. The service's bool is ignored: a missing error is what counts as
        // success.
        return [analytics, completion, succeeded = std::move(succeeded), failed](
                   bool, std::optional<platform::Error> error) {
            // The event is sent on the thread the service calls back on. If the analytics object
            // is gone, only the event is lost and the completion is still answered.
            if (const auto sink = analytics.lock()) {
                sink->send(error ? failed(failureReasonText(*error)) : succeeded);
            }
            // The lambda is mutable so that the error can be moved out of its capture; a const
            // capture would be copied.
            platform::DispatchQueue::main()->async([completion, error = std::move(error)]() mutable {
                answerSignIn(completion, std::move(error));
            });
        };
    };
    // The branch is picked at compile time from the action's type. The final else takes whatever
    // the tests above it do not name, so a new action type needs its own branch or it will be
    // treated as consent.
    std::visit(
        [&](const auto& request) {
            using Request = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<Request, action::login>) {
                userService_->login(
                    request.email, request.password,
                    reportingOnMain(facetta::CoreEvent::loginSucceeded(), &facetta::CoreEvent::loginFailed));
            } else if constexpr (std::is_same_v<Request, action::register_>) {
                userService_->register_(request.email, request.password,
                                        reportingOnMain(facetta::CoreEvent::signupSucceeded(),
                                                        &facetta::CoreEvent::signupFailed));
            } else if constexpr (std::is_same_v<Request, action::restorePassword>) {
                userService_->forgotPassword(
                    request.email, [alerts = alerts_, email = request.email, completion](
                                       bool success, std::optional<platform::Error> error) {
                        // Both the alert and the answer run in one main queue block, so the alert
                        // is requested before the screen hears the result.
                        platform::DispatchQueue::main()->async(
                            [alerts, email, completion, success, error = std::move(error)]() mutable {
                                if (success) {
                                    if (const auto shower = alerts.lock()) {
                                        shower->showAlert(ApplicationAlert::resetPassword(email));
                                    }
                                }
                                // Answered whether or not an alert could be shown; the error alone
                                // decides between success and failure here, not the flag.
                                answerSignIn(completion, std::move(error));
                            });
                    });
            } else if constexpr (std::is_same_v<Request, action::otpCheck>) {
                userService_->otpCheck(request.code,
                                       [completion](bool, std::optional<platform::Error> error) {
                                           answerSignIn(completion, std::move(error));
                                       });
            } else if constexpr (std::is_same_v<Request, action::recoverCode>) {
                userService_->otpRecover(request.code,
                                         [completion](bool, std::optional<platform::Error> error) {
                                             answerSignIn(completion, std::move(error));
                                         });
            } else {
                // Consent is the interface's own business: nothing goes to the backend.
                facetta::ApplicationPreferences().setIsOnboardingPresented(true);
                // The preference is already stored when the completion runs, so code reacting to
                // the answer can read it.
                completion(std::nullopt, std::nullopt);
            }
        },
        action);
}

}  // namespace tavrin
