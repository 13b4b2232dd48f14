/*
 * Runs the two screens that take a one-time code or a recovery code. The base class handles the
 * shared flow: it fills in the texts on load, resets the entry on each appearance, sends the code
 * through the container and shows the answer. The two subclasses supply the texts and the action
 * that wraps the code. The answer may arrive on another thread, so it goes back to the main queue
 * before the view is touched.
 */
#include "facetta/CodeViewControllers.h"

#include <utility>

#include "facetta/Localized.h"
#include "facetta/LocalizedError.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

// The view is held weakly, so the result may be null and callers test it. The thread check makes a
// call from a background answer fail here and not inside a widget.
std::shared_ptr<CodeEntryView> CodeStepViewController::view() const {
    platform::requireMainThread("CodeStepViewController");
    return view_.lock();
}

void CodeStepViewController::viewDidLoad() {
    pantrel::ViewController::viewDidLoad();
    if (const auto shown = view()) {
        shown->setTexts(texts());
        shown->setupEntry();
    }
}

// Wipes what an earlier visit left behind, so a returning user finds neither the old code nor its
// error.
void CodeStepViewController::viewWillAppear() {
    pantrel::ViewController::viewWillAppear();
    if (const auto shown = view()) {
        shown->clearCode();
        shown->setCodeAccented(false);
        shown->hideError();
    }
}

void CodeStepViewController::processingDidChange(bool processing) {
    if (const auto shown = view()) shown->setProcessing(processing);
}

void CodeStepViewController::otherStep() { moveTo(otherIdentifier(), identifier()); }

void CodeStepViewController::submit() {
    const auto container = delegate().lock();
    if (!container) return;
    const auto shown = view();
    // Without a view the code is an empty string, and the request is still sent.
    const std::string code = shown ? shown->code().toStdString() : std::string();
    // Processing is switched on before the request goes out, so that the answer's switch-off
    // cannot come first.
    setProcessing(true);
    // The completion holds the step strongly, which keeps it alive until the answer has been
    // applied.
    container->request(action(code), [self = shared_from_this()](std::optional<platform::Error> error,
                                                                 std::optional<AuthorizationErrorReason>) {
        platform::DispatchQueue::main()->async(
            [self, error = std::move(error)] { self->applyAnswer(error); });
    });
}

// An error accents the code and shows its text. Processing ends either way, and success makes no
// move from here.
void CodeStepViewController::applyAnswer(const std::optional<platform::Error>& error) {
    if (error) {
        if (const auto shown = view()) {
            shown->setCodeAccented(true);
            shown->showError(localizedDescription(*error));
        }
    }
    setProcessing(false);
}

std::shared_ptr<AuthenticationCodeViewController> AuthenticationCodeViewController::create() {
    return std::make_shared<AuthenticationCodeViewController>(Private{});
}

// This screen fills the note and leaves the placeholders at their defaults; the recovery screen
// does the reverse.
CodeEntryView::Texts AuthenticationCodeViewController::texts() const {
    return {.title = localized("otp.authentication.title"),
            .subtitle = localized("otp.authentication.subtitle"),
            .submit = localized("otp.authentication.submit.action"),
            .otherStep = localized("otp.authentication.recover.action"),
            .note = localized("otp.authentication.recover.title")};
}

AuthorizationItemAction AuthenticationCodeViewController::action(std::string code) const {
    return authorization_action::otpCheck{std::move(code)};
}

std::shared_ptr<RecoveryCodeViewController> RecoveryCodeViewController::create() {
    return std::make_shared<RecoveryCodeViewController>(Private{});
}

CodeEntryView::Texts RecoveryCodeViewController::texts() const {
    return {.title = localized("otp.recovery.title"),
            .subtitle = localized("otp.recovery.subtitle"),
            .submit = localized("otp.recovery.submit.action"),
            .otherStep = localized("otp.recovery.authentication.action"),
            .placeholderNormal = localized("otp.recovery.placeholder.normal"),
            .placeholderAccented = localized("otp.recovery.placeholder.accented")};
}

AuthorizationItemAction RecoveryCodeViewController::action(std::string code) const {
    return authorization_action::recoverCode{std::move(code)};
}

}  // namespace facetta
