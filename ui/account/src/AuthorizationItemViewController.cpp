/*
 * Carries the logic that the email and password steps share: it fills in placeholders, reads the
 * form, locks it during a request and shows the outcome. A request starts with readCredentials(),
 * which also turns processing on, and ends with handleResult(), which turns it off again on the
 * main queue. The view may be absent at each of these points, so it is fetched and tested each
 * time.
 */
#include "facetta/AuthorizationItemViewController.h"

#include <utility>

#include "facetta/Localized.h"
#include "facetta/LocalizedError.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {
namespace {

// Covers the tab and Unicode space separators, the no-break space among them. Line breaks belong
// to another category and are kept.
bool isCutFromEmail(QChar character) {
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

}  // namespace

QString trimmedEmail(const QString& email) {
    qsizetype start = 0;
    qsizetype end = email.size();
    while (start < end && isCutFromEmail(email[start])) ++start;
    while (end > start && isCutFromEmail(email[end - 1])) --end;
    return email.sliced(start, end - start);
}

void AuthorizationItemViewController::setProcessing(bool processing) {
    // Stored before the view and the observers are told, so that they see the new value if they
    // ask back.
    processing_ = processing;
    if (auto form = view()) form->setProcessing(processing);
    for (const auto& observer : processingObservers_) observer(processing);
}

// Observers are called in the order they were added. One must not add another while it is being
// called, since setProcessing() is then walking the list.
void AuthorizationItemViewController::observeProcessing(std::function<void(bool)> observer) {
    processingObservers_.push_back(std::move(observer));
}

void AuthorizationItemViewController::viewDidLoad() {
    pantrel::ViewController::viewDidLoad();
    setupTexts();
}

void AuthorizationItemViewController::viewWillAppear() {
    pantrel::ViewController::viewWillAppear();
    if (auto form = view()) form->hideError();
}

// The flag is inverted: a step that keeps its email passes false, and only the password is
// cleared.
void AuthorizationItemViewController::forgetCredentials() {
    if (auto form = view()) form->clearFields(!keepsEmail());
}

void AuthorizationItemViewController::setupTexts() {
    if (auto form = view()) {
        form->setPlaceholders(localized("authorization.email_placeholder.normal"),
                              localized("authorization.email_placeholder.accented"),
                              localized("authorization.password_placeholder.normal"),
                              localized("authorization.password_placeholder.accented"));
    }
}

// Only the email is trimmed; blanks in a password count. Without a view both strings are empty,
// yet processing still starts, so each call has to be followed by a result that ends it.
Credentials AuthorizationItemViewController::readCredentials() {
    Credentials credentials;
    if (auto form = view()) {
        credentials.email = trimmedEmail(form->emailText()).toStdString();
        credentials.password = form->passwordText().toStdString();
    }
    setProcessing(true);
    return credentials;
}

void AuthorizationItemViewController::handleResult(TabItemIdentifier source,
                                                   std::optional<platform::Error> error,
                                                   std::optional<AuthorizationErrorReason> reason,
                                                   std::function<void(bool)> completion) {
    // The result may arrive on another thread, while the form belongs to the main one. The
    // captured shared pointer keeps the controller alive until the block has run, so the
    // controller must itself be owned by a shared_ptr.
    platform::DispatchQueue::main()->async(
        [self = shared_from_this(), source, error = std::move(error), reason,
         completion = std::move(completion)] { self->applyResult(source, error, reason, completion); });
}

// Has three outcomes: success, a locked account and an ordinary error. In each the completion, if
// given, runs before processing ends, so it still finds the form locked.
void AuthorizationItemViewController::applyResult(TabItemIdentifier source,
                                                  const std::optional<platform::Error>& error,
                                                  std::optional<AuthorizationErrorReason> reason,
                                                  const std::function<void(bool)>& completion) {
    if (!error) {
        if (completion) completion(true);
        setProcessing(false);
        return;
    }
    // A locked account is not shown as an error here: the user is sent to the code step, if the
    // container still exists.
    if (reason == AuthorizationErrorReason::locked) {
        if (auto container = delegate_.lock()) container->move(TabItemIdentifier::otpCheck, source);
        if (completion) completion(false);
        setProcessing(false);
        return;
    }
    // With emailAndPassword both fields are accented, with email or password just one. Without a
    // reason the comparisons are false, and only the error text appears.
    if (auto form = view()) {
        if (reason == AuthorizationErrorReason::email ||
            reason == AuthorizationErrorReason::emailAndPassword) {
            form->setEmailAccented(true);
        }
        if (reason == AuthorizationErrorReason::password ||
            reason == AuthorizationErrorReason::emailAndPassword) {
            form->setPasswordAccented(true);
        }
        form->showError(localizedDescription(*error));
    }
    if (completion) completion(false);
    setProcessing(false);
}

}  // namespace facetta
