/*
 * Declares the sign-in and sign-up pages as widgets that share one e-mail-and-password form. The
 * form base owns the common outlets and offers protected helpers that work on them. Each page also
 * implements its own view interface, through which its controller reads the fields and changes
 * what is shown, and most of those overrides forward to the helpers. A page receives its
 * controller through bind and keeps it in a shared pointer.
 */
#pragma once

#include <memory>

#include "facetta/AccountScreenParts.h"
#include "facetta/ErrorPresentable.h"
#include "facetta/SignInViewController.h"
#include "facetta/SignUpViewController.h"
#include "pantrel/ViewLifetime.h"

class QLabel;

namespace facetta {

// These types appear here only behind pointers, so a declaration is enough; code that uses their
// members must include their headers.
class Checkbox;
class HoverButton;
class SecureTextFieldView;
class TextFieldView;

// The e-mail-and-password form both sign-in and sign-up show: the fields, the error box and the
// step's main button.
class AuthorizationFormWidget : public AuthorizationPage, public ErrorPresentable {
public:
    explicit AuthorizationFormWidget(QWidget* parent = nullptr);

    // Outlets.
    QLabel* titleLabel = nullptr;
    TextFieldView* emailView = nullptr;
    SecureTextFieldView* passwordView = nullptr;
    ErrorBox* errorView = nullptr;
    // Within these classes the name means this pointer and hides the function of the same name, so
    // the factory has to be called as account_parts::actionButton.
    HoverButton* actionButton = nullptr;

    // Gives ErrorPresentable the box to work on; the result is null until errorView is assigned.
    ErrorBox* errorBox() const override { return errorView; }

protected:
    // The helpers from here on carry names of their own, and each page maps its interface's
    // methods onto them. The base therefore needs to know neither SignInView nor SignUpView.
    QString formEmail() const;
    QString formPassword() const;
    void placeholders(const QString& emailNormal, const QString& emailAccented, const QString& passwordNormal,
                      const QString& passwordAccented);
    void formProcessing(bool processing);
    void clearForm(bool email);
    void accentEmail(bool accented);
    void accentPassword(bool accented);
};

class SignInWidget : public AuthorizationFormWidget, public SignInView {
public:
    explicit SignInWidget(QWidget* parent = nullptr);
    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // Outlets.
    Checkbox* rememberMe = nullptr;
    HoverButton* forgotPassword = nullptr;
    QLabel* signUpLabel = nullptr;
    HoverButton* signUpButton = nullptr;

    QString emailText() const override { return formEmail(); }
    QString passwordText() const override { return formPassword(); }
    // The order is e-mail normal, e-mail accented, password normal, password accented. All four
    // are QStrings, so a swapped pair would still compile.
    void setPlaceholders(const QString& a, const QString& b, const QString& c, const QString& d) override {
        placeholders(a, b, c, d);
    }
    void setProcessing(bool processing) override;
    void setEmailAccented(bool accented) override { accentEmail(accented); }
    void setPasswordAccented(bool accented) override { accentPassword(accented); }
    // The qualification is needed here and in hideError: an unqualified call would find this
    // override again and recurse without end.
    void showError(const QString& text) override { ErrorPresentable::showError(text); }
    void hideError() override { ErrorPresentable::hideError(); }
    void clearFields(bool email) override { clearForm(email); }
    void setTexts(const Texts& texts) override;
    bool isRememberMeChecked() const override;
    void setRememberMeChecked(bool checked) override;
    void setSecondaryControlsEnabled(bool enabled) override;
    void fill(const QString& email, const QString& password) override;

private:
    std::shared_ptr<SignInViewController> controller_;
    // Declared after controller_, so it is destroyed first, while the widget still holds its
    // controller.
    pantrel::ViewLifetime<SignInView> lifetime_{*this};
};

// Repeats the forwarding of SignInWidget because SignUpView is a separate interface; a change to a
// shared helper's signature has to be carried into both classes.
class SignUpWidget : public AuthorizationFormWidget, public SignUpView {
public:
    explicit SignUpWidget(QWidget* parent = nullptr);
    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // Outlets.
    QLabel* promoLabel = nullptr;
    QLabel* disclaimerLabel = nullptr;
    QLabel* andLabel = nullptr;
    HoverButton* privacyPolicyButton = nullptr;
    HoverButton* termsOfServiceButton = nullptr;
    QLabel* signInLabel = nullptr;
    HoverButton* signInButton = nullptr;

    QString emailText() const override { return formEmail(); }
    QString passwordText() const override { return formPassword(); }
    // Same argument order as in SignInWidget: the e-mail pair, then the password pair, normal
    // before accented.
    void setPlaceholders(const QString& a, const QString& b, const QString& c, const QString& d) override {
        placeholders(a, b, c, d);
    }
    void setProcessing(bool processing) override;
    void setEmailAccented(bool accented) override { accentEmail(accented); }
    void setPasswordAccented(bool accented) override { accentPassword(accented); }
    void showError(const QString& text) override { ErrorPresentable::showError(text); }
    void hideError() override { ErrorPresentable::hideError(); }
    void clearFields(bool email) override { clearForm(email); }
    void setTexts(const Texts& texts) override;

private:
    std::shared_ptr<SignUpViewController> controller_;
    // As in SignInWidget, keep this after controller_ so that it is destroyed before the
    // controller is released.
    pantrel::ViewLifetime<SignUpView> lifetime_{*this};
};

}  // namespace facetta
