#pragma once

#include <memory>
#include <string_view>

#include "facetta/AuthorizationItemViewController.h"

namespace facetta {

// What the sign-up form shows beyond the e-mail and password fields.
class SignUpView : public AuthorizationFormView {
public:
    struct Texts {
        QString promo;
        QString signInButton;
        QString signUpButton;
        QString title;
        QString signInLabel;
        QString privacyPolicy;
        QString termsOfService;
        QString disclaimerAnd;
        QString disclaimerStart;
    };
    virtual void setTexts(const Texts& texts) = 0;
};

// The sign-up step: the e-mail-and-password form that creates an account, with the disclaimer's
// two links to the service's pages.
class SignUpViewController : public AuthorizationItemViewController {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "SignUpViewController";
    static constexpr std::string_view storyboardIdentifier = "signUp";
    std::string_view typeName() const override { return kTypeName; }

    static std::shared_ptr<SignUpViewController> create();
    explicit SignUpViewController(Private) {}

    void setView(std::weak_ptr<SignUpView> view);

    // The user's actions.
    void signIn();
    void signUp();
    void openPrivacyPolicy();
    void openTermsOfUse();

protected:
    void setupTexts() override;

public:
    // Sign-in and sign-up buttons, off while a request is in flight.
    std::shared_ptr<touchbar::TouchBar> touchBar() override;

private:
    std::weak_ptr<SignUpView> signUpView_;
    std::shared_ptr<StepTouchBar> touchBar_;
};

}  // namespace facetta
