/*
 * Provides the sign-in and sign-up forms, which share their title, email, password, error and main
 * button through a common base. Each form is registered under the type name of its controller, and
 * bind() then links the two: the form keeps the controller for its signals, and the controller
 * gets the form as its view. Clicks go to the controller, which answers through setters such as
 * setTexts() and setProcessing(). The forms themselves decide nothing about the credentials.
 */
#include "facetta/AuthorizationFormWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "facetta/Checkbox.h"
#include "facetta/ContentRegistry.h"
#include "facetta/CursorColorTextField.h"
#include "facetta/ErrorBox.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/HoverButton.h"
#include "facetta/Palette.h"
#include "facetta/TextFieldView.h"

namespace facetta {
namespace {

using Style = pantrel::FontService::Style;

// The constant exists for its initializer, which registers both factories while static objects are
// set up. The factories ignore their QObject argument and return a widget without a parent, so
// ownership travels in the unique_ptr.
const bool kFormWidgetsRegistered = [] {
    const std::string bundle(kFrameworkBundleIdentifier);
    ContentRegistry::shared().add(bundle, std::string(SignInViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<SignInWidget>(); });
    ContentRegistry::shared().add(bundle, std::string(SignUpViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<SignUpWidget>(); });
    return true;
}();

}  // namespace

// Creates the shared parts but puts none of them into the column: each derived constructor does
// that, in its own order and with its own parts in between.
AuthorizationFormWidget::AuthorizationFormWidget(QWidget* parent) : AuthorizationPage(parent) {
    titleLabel = account_parts::label(this, Style::semibold, 24);
    emailView = account_parts::emailField(this);
    passwordView = account_parts::passwordField(this);
    errorView = account_parts::errorBox(this);
    errorView->hide();
    actionButton = account_parts::actionButton(this);
}

QString AuthorizationFormWidget::formEmail() const { return emailView->textField->text(); }

QString AuthorizationFormWidget::formPassword() const { return passwordView->textField->text(); }

void AuthorizationFormWidget::placeholders(const QString& emailNormal, const QString& emailAccented,
                                           const QString& passwordNormal, const QString& passwordAccented) {
    emailView->setupNormalPlaceholder(emailNormal);
    emailView->setupAccentedPlaceholder(emailAccented);
    passwordView->setupNormalPlaceholder(passwordNormal);
    passwordView->setupAccentedPlaceholder(passwordAccented);
}

// Locks only the shared parts. The derived setProcessing() calls this and then handles its own
// link to the other form.
void AuthorizationFormWidget::formProcessing(bool processing) {
    emailView->textField->setEnabled(!processing);
    passwordView->textField->setEnabled(!processing);
    actionButton->setEnabled(!processing);
}

// The password is cleared in both cases, the email only when the flag is true. clear() emits no
// textEdited, so the controller does not take this for typing by the user.
void AuthorizationFormWidget::clearForm(bool email) {
    // Both password fields: the eye's hidden one holds the same text. An empty field is left
    // alone, so that its title does not animate for nothing.
    if (!passwordView->secureTextField->text().isEmpty() || !passwordView->unsecureTextField->text().isEmpty()) {
        passwordView->secureTextField->clear();
        passwordView->unsecureTextField->clear();
        passwordView->validate();
    }
    if (!email || emailView->textField->text().isEmpty()) return;
    emailView->textField->clear();
    emailView->validate();
}

void AuthorizationFormWidget::accentEmail(bool accented) { emailView->setAccented(accented); }

void AuthorizationFormWidget::accentPassword(bool accented) { passwordView->setAccented(accented); }

SignInWidget::SignInWidget(QWidget* parent) : AuthorizationFormWidget(parent) {
    rememberMe = new Checkbox(this);
    // A white tick: the accent's pale gradient all but vanishes on the screen's blue.
    rememberMe->setStyle(Checkbox::Style::whiteCheckbox);
    // Set on the cell because the button draws its title from there, in the same light colour as
    // the labels around it.
    rememberMe->cell().titleAttributes.foregroundColor = Palette::regularTextColor();
    rememberMe->cell().font =
        pantrel::FontService::font(pantrel::FontService::Family::primary(), Style::regular, 13);
    rememberMe->cell().alignment = Qt::AlignLeft | Qt::AlignVCenter;
    rememberMe->setFixedHeight(22);
    forgotPassword = account_parts::linkButton(this, false);
    signUpLabel = account_parts::label(this, Style::regular, 13, true);
    signUpButton = account_parts::linkButton(this, true);

    auto* options = new QHBoxLayout;
    options->addWidget(rememberMe);
    options->addStretch();
    options->addWidget(forgotPassword);

    // The this-> is needed: the local variable has the method's name and already hides it in its
    // own initializer.
    QVBoxLayout* column = this->column();
    column->addWidget(titleLabel);
    column->addSpacing(24);
    column->addWidget(emailView);
    column->addWidget(passwordView);
    column->addWidget(errorView);
    column->addLayout(options);
    column->addSpacing(12);
    column->addWidget(actionButton);
    column->addStretch();
    column->addLayout(account_parts::linkLine(signUpLabel, signUpButton));

    // Shared by the email field and both password fields, since the user may type in either the
    // hidden or the readable one. textEdited reports typing only, so fill() and clearForm() do not
    // end up in fieldEdited(). The controller is tested here and in the handlers below because it
    // is unset before bind().
    const auto edited = [this] {
        if (controller_) controller_->fieldEdited();
    };
    connect(emailView->textField, &QLineEdit::textEdited, this, edited);
    connect(passwordView->secureTextField, &QLineEdit::textEdited, this, edited);
    connect(passwordView->unsecureTextField, &QLineEdit::textEdited, this, edited);
    connect(actionButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->signIn();
    });
    connect(signUpButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->signUp();
    });
    connect(forgotPassword, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->forgotPassword();
    });
    // Only the user's click: a state set by code removes nothing.
    connect(rememberMe, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->rememberMe(isRememberMeChecked());
    });
}

// The cast yields null for a controller of another type; the form then still shows, but its
// signals have no effect. The base is bound first with the same controller, and the view is handed
// over only after controller_ is set, so a call back from the form already finds it.
void SignInWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    AuthorizationFormWidget::bind(controller);
    controller_ = std::dynamic_pointer_cast<SignInViewController>(controller);
    if (controller_) controller_->setView(lifetime_.view());
}

// The remember-me box and the forgotten-password link are left out here:
// setSecondaryControlsEnabled() switches them separately, so the controller must call both to lock
// the whole form.
void SignInWidget::setProcessing(bool processing) {
    formProcessing(processing);
    signUpButton->setEnabled(!processing);
}

void SignInWidget::setTexts(const Texts& texts) {
    rememberMe->setText(texts.rememberMe);
    forgotPassword->setText(texts.forgotPassword);
    actionButton->setText(texts.signInButton);
    signUpButton->setText(texts.signUpButton);
    titleLabel->setText(texts.title);
    signUpLabel->setText(texts.signUpLabel);
}

// A state other than on counts as not checked.
bool SignInWidget::isRememberMeChecked() const { return rememberMe->state() == ControlStateValue::on; }

void SignInWidget::setRememberMeChecked(bool checked) {
    rememberMe->setState(checked ? ControlStateValue::on : ControlStateValue::off);
}

void SignInWidget::setSecondaryControlsEnabled(bool enabled) {
    forgotPassword->setEnabled(enabled);
    rememberMe->setEnabled(enabled);
}

// Each field is validated right after its text is set, as in clearForm(), so that its title and
// look follow a text that was not typed.
void SignInWidget::fill(const QString& email, const QString& password) {
    passwordView->textField->setText(password);
    passwordView->validate();
    emailView->textField->setText(email);
    emailView->validate();
}

// Differs from sign-in in having no edit handler: typing here is not reported to the controller,
// only the clicks are.
SignUpWidget::SignUpWidget(QWidget* parent) : AuthorizationFormWidget(parent) {
    promoLabel = account_parts::label(this, Style::regular, 14, true);
    disclaimerLabel = account_parts::label(this, Style::regular, 12, true);
    andLabel = account_parts::label(this, Style::regular, 12, true);
    privacyPolicyButton = account_parts::linkButton(this, true, 12);
    termsOfServiceButton = account_parts::linkButton(this, true, 12);
    signInLabel = account_parts::label(this, Style::regular, 13, true);
    signInButton = account_parts::linkButton(this, true);

    auto* links = new QHBoxLayout;
    links->setSpacing(4);
    links->addStretch();
    links->addWidget(privacyPolicyButton);
    links->addWidget(andLabel);
    links->addWidget(termsOfServiceButton);
    links->addStretch();
    // label() turns wrapping on, but this short word has to stay on one line between its two
    // links.
    andLabel->setWordWrap(false);

    QVBoxLayout* column = this->column();
    column->addWidget(titleLabel);
    column->addWidget(promoLabel);
    column->addSpacing(12);
    column->addWidget(emailView);
    column->addWidget(passwordView);
    column->addWidget(errorView);
    column->addSpacing(12);
    column->addWidget(actionButton);
    column->addWidget(disclaimerLabel);
    column->addLayout(links);
    column->addStretch();
    column->addLayout(account_parts::linkLine(signInLabel, signInButton));

    // The roles are swapped against SignInWidget: here the main button submits with signUp() and
    // the link leads to signIn().
    connect(actionButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->signUp();
    });
    connect(signInButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->signIn();
    });
    connect(privacyPolicyButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->openPrivacyPolicy();
    });
    connect(termsOfServiceButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->openTermsOfUse();
    });
}

// Works as in SignInWidget, with the cast to the sign-up controller: null for another type, and
// then the handlers do nothing.
void SignUpWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    AuthorizationFormWidget::bind(controller);
    controller_ = std::dynamic_pointer_cast<SignUpViewController>(controller);
    if (controller_) controller_->setView(lifetime_.view());
}

// The privacy and terms links are not locked, so the user can still open them while a request
// runs.
void SignUpWidget::setProcessing(bool processing) {
    formProcessing(processing);
    signInButton->setEnabled(!processing);
}

// The disclaimer is one sentence in pieces: its start stands on a line of its own, and below it
// come the privacy link, the joining word and the terms link. A translation has to fit that order.
void SignUpWidget::setTexts(const Texts& texts) {
    promoLabel->setText(texts.promo);
    actionButton->setText(texts.signUpButton);
    titleLabel->setText(texts.title);
    signInLabel->setText(texts.signInLabel);
    signInButton->setText(texts.signInButton);
    privacyPolicyButton->setText(texts.privacyPolicy);
    termsOfServiceButton->setText(texts.termsOfService);
    andLabel->setText(texts.disclaimerAnd);
    disclaimerLabel->setText(texts.disclaimerStart);
}

}  // namespace facetta
