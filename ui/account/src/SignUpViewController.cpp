/*
 * Drives the sign-up step: it sends the typed credentials as a registration request, passes the
 * answer to the shared result handling, and opens the legal pages. The typed view reference is
 * used here for the texts, while inherited methods read the fields and handle the result. The
 * sign-up click and the two page openings are reported to an analytics sink, and nothing is
 * reported when that sink is gone.
 */
#include "facetta/SignUpViewController.h"

#include <utility>

#include "facetta/CoreEvent.h"
#include "facetta/Links.h"
#include "facetta/Localized.h"
#include "facetta/Open.h"
#include "facetta/UIAnalitycsManagement.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

// Opens the page when its address is valid; the event is sent either way.
void openServicePage(Links::Link link, const CoreEvent& event,
                     const std::weak_ptr<UIAnalitycsManagement>& sink) {
    if (Links::url(link)) open(Links::text(link));
    if (const auto analytics = sink.lock()) analytics->send(event);
}

}  // namespace

std::shared_ptr<SignUpViewController> SignUpViewController::create() {
    return std::make_shared<SignUpViewController>(Private{});
}

// signUpView_ takes its copy first, since the move hands the argument on to the base.
void SignUpViewController::setView(std::weak_ptr<SignUpView> view) {
    signUpView_ = view;
    AuthorizationItemViewController::setView(std::move(view));
}

void SignUpViewController::setupTexts() {
    AuthorizationItemViewController::setupTexts();
    platform::requireMainThread("SignUpViewController");
    if (const auto shown = signUpView_.lock()) {
        shown->setTexts({.promo = localized("authorization.sign_up.promo"),
                         .signInButton = localized("authorization.log_in.title"),
                         .signUpButton = localized("authorization.sign_up.title"),
                         .title = localized("authorization.sign_up.title"),
                         .signInLabel = localized("authorization.log_in.transition"),
                         .privacyPolicy = localized("authorization.disclaimer.privacy_policy"),
                         .termsOfService = localized("authorization.disclaimer.trems_of_use"),
                         .disclaimerAnd = localized("authorization.disclaimer.and"),
                         .disclaimerStart = localized("authorization.disclaimer.start")});
    }
}

// Switches to the sign-in step and sends no login request; move takes the destination first, then
// the step being left.
void SignUpViewController::signIn() {
    if (const auto container = delegate().lock())
        container->move(TabItemIdentifier::signIn, TabItemIdentifier::signUp);
}

// The click is reported before the container is looked up, so it counts even when no request can
// be sent.
void SignUpViewController::signUp() {
    if (const auto sink = analyticsManager().lock()) sink->send(CoreEvent::signupButtonClicked());
    const Credentials credentials = readCredentials();
    const auto container = delegate().lock();
    if (!container) return;
    const std::weak_ptr<SignUpViewController> weak =
        std::static_pointer_cast<SignUpViewController>(shared_from_this());
    // The trailing underscore in register_ is needed because register is a reserved word in C++.
    // The callback holds the controller weakly, so an answer arriving after it is gone is ignored.
    container->request(
        authorization_action::register_{credentials.email, credentials.password},
        [weak](std::optional<platform::Error> error, std::optional<AuthorizationErrorReason> reason) {
            if (const auto self = weak.lock()) {
                self->handleResult(TabItemIdentifier::signUp, std::move(error), reason);
            }
        });
}

void SignUpViewController::openPrivacyPolicy() {
    openServicePage(Links::Link::privacyPolicy, CoreEvent::showPrivacyPolicy(), analyticsManager());
}

void SignUpViewController::openTermsOfUse() {
    openServicePage(Links::Link::termsOfService, CoreEvent::showTermsOfUse(), analyticsManager());
}

}  // namespace facetta
