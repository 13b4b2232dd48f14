/*
 * Drives the sign-in step: it fills the form from saved credentials, sends the login request, and
 * saves or removes the credentials according to the remember-me box. The saved pair is requested
 * when the view loads and reaches the fields once the screen is also about to appear, in whichever
 * order the two happen. touched_ and rememberMeClicked_ record what the user has done, so that a
 * late read does not overwrite it. Signing in goes from signIn to relay, with the saved
 * credentials removed in between when the box is clear.
 */
#include "facetta/SignInViewController.h"

#include <utility>

#include "facetta/CoreEvent.h"
#include "facetta/Localized.h"
#include "facetta/UIAnalitycsManagement.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {

std::shared_ptr<SignInViewController> SignInViewController::create() {
    return create(CredentialsProvider::create());
}

std::shared_ptr<SignInViewController> SignInViewController::create(
    std::shared_ptr<CredentialsProvider> credentialsProvider) {
    return std::make_shared<SignInViewController>(Private{}, std::move(credentialsProvider));
}

SignInViewController::SignInViewController(Private, std::shared_ptr<CredentialsProvider> credentialsProvider)
    : credentialsProvider_(std::move(credentialsProvider)) {}

// The reference is copied before the argument is moved on to the base class; in the other order
// signInView_ could be left empty.
void SignInViewController::setView(std::weak_ptr<SignInView> view) {
    signInView_ = view;
    AuthorizationItemViewController::setView(std::move(view));
}

std::shared_ptr<SignInView> SignInViewController::signInView() const {
    platform::requireMainThread("SignInViewController");
    return signInView_.lock();
}

void SignInViewController::setupTexts() {
    AuthorizationItemViewController::setupTexts();
    if (const auto shown = signInView()) {
        shown->setTexts({.rememberMe = localized("authorization.remember_me.action"),
                         .forgotPassword = localized("authorization.forgot_password.transition"),
                         .signInButton = localized("authorization.log_in.title"),
                         .signUpButton = localized("authorization.sign_up.title"),
                         .title = localized("authorization.log_in.title"),
                         .signUpLabel = localized("authorization.sign_up.transition")});
    }
}

void SignInViewController::setProcessing(bool processing) {
    AuthorizationItemViewController::setProcessing(processing);
    if (const auto shown = signInView()) shown->setSecondaryControlsEnabled(!processing);
}

void SignInViewController::viewDidLoad() {
    AuthorizationItemViewController::viewDidLoad();
    // The box is cleared before the read starts, because credentialsDidLoad may tick it when the
    // answer arrives.
    if (const auto shown = signInView()) shown->setRememberMeChecked(false);
    credentialsProvider_->read([weak = std::weak_ptr(std::static_pointer_cast<SignInViewController>(
                                    shared_from_this()))](StoredCredentials credentials) {
        if (const auto self = weak.lock()) self->credentialsDidLoad(std::move(credentials));
    });
}

void SignInViewController::viewWillAppear() {
    AuthorizationItemViewController::viewWillAppear();
    // Opens the gate that prefillIfReady checks; the flag marks an appearance here and does not
    // follow the box.
    isRememberChecked_ = true;
    prefillIfReady();
}

void SignInViewController::credentialsDidLoad(StoredCredentials credentials) {
    // The user's own click on the box, or a sign-in already under way, outranks what was saved.
    if (!rememberMeClicked_ && !touched_) {
        if (const auto shown = signInView()) shown->setRememberMeChecked(credentials.hasStoredCredentials());
    }
    // Kept until prefillIfReady can use it: if the read ends before the first appearance,
    // viewWillAppear fills the form later.
    loaded_ = std::move(credentials);
    prefillIfReady();
}

// Called from both sides, the read and the appearance, and does nothing until both have happened.
// The pair is consumed on that pass, so a second appearance finds loaded_ empty and fills nothing.
void SignInViewController::prefillIfReady() {
    if (!loaded_ || !isRememberChecked_) return;
    const StoredCredentials credentials = std::move(*loaded_);
    // Dropped whatever happens: the password is not kept in memory longer than needed.
    loaded_.reset();
    if (touched_ || !credentials.hasStoredCredentials()) return;
    if (const auto shown = signInView()) {
        // Both dereferences rely on hasStoredCredentials being true only when login and password
        // are present.
        shown->fill(QString::fromStdString(*credentials.login),
                    QString::fromStdString(*credentials.password));
    }
}

bool SignInViewController::keepsEmail() const {
    const auto shown = signInView();
    return shown && shown->isRememberMeChecked();
}

void SignInViewController::fieldEdited() { touched_ = true; }

// Clearing the box removes the saved pair at once; ticking it stores nothing yet, as relay saves
// after a successful login.
void SignInViewController::rememberMe(bool checked) {
    rememberMeClicked_ = true;
    if (!checked) credentialsProvider_->remove();
}

void SignInViewController::signUp() {
    if (const auto container = delegate().lock())
        container->move(TabItemIdentifier::signUp, TabItemIdentifier::signIn);
}

void SignInViewController::forgotPassword() {
    if (const auto container = delegate().lock()) {
        container->move(TabItemIdentifier::resetPassword, TabItemIdentifier::signIn);
    }
}

// The fields are read before the removal and the copy travels in the callback, so later edits do
// not alter this request. Setting touched_ stops a read that is still running from changing the
// box or the fields.
void SignInViewController::signIn() {
    if (const auto sink = analyticsManager().lock()) sink->send(CoreEvent::loginButtonClicked());
    touched_ = true;
    const auto shown = signInView();
    const bool remember = shown && shown->isRememberMeChecked();
    const Credentials credentials = readCredentials();
    if (remember) {
        relay(credentials);
        return;
    }
    // The request leaves only once the saved credentials are gone.
    credentialsProvider_->remove(
        [weak = std::weak_ptr(std::static_pointer_cast<SignInViewController>(shared_from_this())),
         credentials] {
            if (const auto self = weak.lock()) self->relay(credentials);
        });
}

// Both callbacks hold the controller weakly, so an answer that comes after it is gone is dropped.
// Credentials are stored after success, and only if the box is still ticked then; the values come
// from the fields as they stand at that moment.
void SignInViewController::relay(const Credentials& credentials) {
    const auto container = delegate().lock();
    if (!container) return;
    const std::weak_ptr<SignInViewController> weak =
        std::static_pointer_cast<SignInViewController>(shared_from_this());
    container->request(
        authorization_action::login{credentials.email, credentials.password},
        [weak](std::optional<platform::Error> error, std::optional<AuthorizationErrorReason> reason) {
            const auto self = weak.lock();
            if (!self) return;
            self->handleResult(TabItemIdentifier::signIn, std::move(error), reason, [weak](bool succeeded) {
                const auto screen = weak.lock();
                if (!screen || !succeeded) return;
                const auto shown = screen->signInView();
                if (!shown || !shown->isRememberMeChecked()) return;
                screen->credentialsProvider_->store(shown->passwordText().toStdString(),
                                                    shown->emailText().toStdString());
            });
        });
}

}  // namespace facetta
