/*
 * Runs the password reset step: the email typed in the view goes out as a restore request, and the
 * answer either returns the user to sign-in or shows an error on the same screen. The view is held
 * weakly and fetched through view(), which also demands the main thread, so each use copes with
 * the view being gone. An answer travels from the request callback through the main queue to
 * applyAnswer.
 */
#include "facetta/ResetPasswordViewController.h"

#include <utility>

#include "facetta/Localized.h"
#include "facetta/LocalizedError.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

// Each instance made here is owned by a shared_ptr, as shared_from_this in resetPassword requires.
std::shared_ptr<ResetPasswordViewController> ResetPasswordViewController::create() {
    return std::make_shared<ResetPasswordViewController>(Private{});
}

std::shared_ptr<ResetPasswordView> ResetPasswordViewController::view() const {
    platform::requireMainThread("ResetPasswordViewController");
    return view_.lock();
}

void ResetPasswordViewController::processingDidChange(bool processing) {
    if (const auto shown = view()) shown->setProcessing(processing);
}

void ResetPasswordViewController::viewDidLoad() {
    pantrel::ViewController::viewDidLoad();
    const auto shown = view();
    if (!shown) return;
    // The lambda borrows the local shown by reference, so it may run only during this call.
    pantrel::LocalizationAdapter::rightToLeftAdapt([&] { shown->mirrorBackImage(); });
    shown->setTexts(localized("authorization.reset_password.title"),
                    localized("authorization.reset_password.action"), localized("authorization.email_title"),
                    localized("authorization.email_placeholder.accented"));
}

// Clears what a failed attempt left behind, since applyAnswer leaves the error text and the accent
// in place.
void ResetPasswordViewController::viewWillAppear() {
    pantrel::ViewController::viewWillAppear();
    if (const auto shown = view()) {
        shown->hideError();
        shown->setEmailAccented(false);
    }
}

void ResetPasswordViewController::back() {
    moveTo(TabItemIdentifier::signIn, TabItemIdentifier::resetPassword);
}

void ResetPasswordViewController::resetPassword() {
    setProcessing(true);
    const auto shown = view();
    // Sent as typed: the account services judge the address.
    const std::string email = shown ? shown->emailText().toStdString() : std::string();
    const auto container = delegate().lock();
    if (!container) return;
    // The callback holds the controller strongly, so it lives until the answer is applied even if
    // its other owners let go.
    container->request(authorization_action::restorePassword{email},
                       [self = shared_from_this()](std::optional<platform::Error> error,
                                                   std::optional<AuthorizationErrorReason>) {
                           // The answer may come on any thread; the screen is touched on the GUI one.
                           platform::DispatchQueue::main()->async(
                               [self, error = std::move(error)] { self->applyAnswer(error); });
                       });
}

// Processing ends first, for both outcomes. A failure stays on this step with the field accented;
// success goes to sign-in.
void ResetPasswordViewController::applyAnswer(const std::optional<platform::Error>& error) {
    setProcessing(false);
    if (error) {
        if (const auto shown = view()) {
            shown->showError(localizedDescription(*error));
            shown->setEmailAccented(true);
        }
        return;
    }
    moveTo(TabItemIdentifier::signIn, TabItemIdentifier::resetPassword);
}

}  // namespace facetta
