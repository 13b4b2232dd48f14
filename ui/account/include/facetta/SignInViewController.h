#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "facetta/AuthorizationItemViewController.h"
#include "facetta/CredentialsProvider.h"

namespace facetta {

// What the sign-in form shows beyond the e-mail and password fields.
class SignInView : public AuthorizationFormView {
public:
    struct Texts {
        QString rememberMe;
        QString forgotPassword;
        QString signInButton;
        QString signUpButton;
        QString title;
        QString signUpLabel;
    };
    virtual void setTexts(const Texts& texts) = 0;
    virtual bool isRememberMeChecked() const = 0;
    // Sets the box without it counting as the user's click.
    virtual void setRememberMeChecked(bool checked) = 0;
    // The forgot-password link and the remember-me box.
    virtual void setSecondaryControlsEnabled(bool enabled) = 0;
    // Fills the fields as if typed, checking each as the user's typing would.
    virtual void fill(const QString& email, const QString& password) = 0;
};

// The sign-in step: the e-mail-and-password form with remember-me, whose credentials a successful
// sign-in keeps in the keychain for the next time the screen is shown.
class SignInViewController : public AuthorizationItemViewController {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "SignInViewController";
    static constexpr std::string_view storyboardIdentifier = "signIn";
    std::string_view typeName() const override { return kTypeName; }

    static std::shared_ptr<SignInViewController> create();
    static std::shared_ptr<SignInViewController> create(
        std::shared_ptr<CredentialsProvider> credentialsProvider);
    SignInViewController(Private, std::shared_ptr<CredentialsProvider> credentialsProvider);

    void setView(std::weak_ptr<SignInView> view);
    const std::shared_ptr<CredentialsProvider>& credentialsProvider() const { return credentialsProvider_; }
    bool isRememberChecked() const { return isRememberChecked_; }

    void setProcessing(bool processing) override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    // The user's actions.
    void signIn();
    void signUp();
    void forgotPassword();
    // The box's click, with its new state; turning it off forgets the saved credentials.
    void rememberMe(bool checked);
    // The user typed into a field: saved credentials that arrive later no longer replace it.
    void fieldEdited();
    // Sign-up, reset and sign-in buttons, off while a request is in flight.
    std::shared_ptr<touchbar::TouchBar> touchBar() override;

protected:
    void setupTexts() override;
    // The e-mail stays for the next sign-in only when the user asked to be remembered.
    bool keepsEmail() const override;

private:
    std::shared_ptr<SignInView> signInView() const;
    void credentialsDidLoad(StoredCredentials credentials);
    void prefillIfReady();
    void relay(const Credentials& credentials);

    const std::shared_ptr<CredentialsProvider> credentialsProvider_;
    std::weak_ptr<SignInView> signInView_;
    bool isRememberChecked_ = false;
    bool touched_ = false;
    bool rememberMeClicked_ = false;
    // The credentials read, kept until the first appearance uses or drops them.
    std::optional<StoredCredentials> loaded_;
    std::shared_ptr<StepTouchBar> touchBar_;
};

}  // namespace facetta
