/*
 * Provides the pages for the other authorization steps: password reset, code entry, onboarding and
 * consent to the policy. Each page is registered under its controller's type name, and one widget
 * class serves both code steps. As in the forms, bind() keeps the controller for the page's
 * signals and hands the page to it as a view; texts, errors and enabled states come back through
 * setters. On the consent page the scroll position also flows to the controller, which decides
 * about the separators and the agree button.
 */
#include "facetta/AuthorizationStepWidgets.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "facetta/ContentRegistry.h"
#include "facetta/ErrorBox.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/GradientSeparator.h"
#include "facetta/HoverButton.h"
#include "facetta/Images.h"
#include "facetta/Palette.h"
#include "facetta/PasscodeView.h"
#include "facetta/TextFieldView.h"
#include "facetta/ThinScrollBar.h"
#include "pantrel/ImageOperations.h"

namespace facetta {
namespace {

using Style = pantrel::FontService::Style;

// Between the consent text and its scroll bar.
constexpr int kConsentTextGap = 8;

// Runs while static objects are set up, so the pages can be found by type name later. The two code
// controllers get the same widget class and differ only in the Entry value: digits for the
// authentication code, field for the recovery code.
const bool kStepWidgetsRegistered = [] {
    const std::string bundle(kFrameworkBundleIdentifier);
    ContentRegistry::shared().add(bundle, std::string(ResetPasswordViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<ResetPasswordWidget>(); });
    ContentRegistry::shared().add(
        bundle, std::string(AuthenticationCodeViewController::kTypeName),
        [](QObject*) { return std::make_unique<CodeStepWidget>(CodeStepWidget::Entry::digits); });
    ContentRegistry::shared().add(bundle, std::string(RecoveryCodeViewController::kTypeName), [](QObject*) {
        return std::make_unique<CodeStepWidget>(CodeStepWidget::Entry::field);
    });
    ContentRegistry::shared().add(bundle, std::string(OnboardingViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<OnboardingWidget>(); });
    ContentRegistry::shared().add(
        bundle, std::string(PersonalInformationPolicyViewController::kTypeName),
        [](QObject*) { return std::make_unique<PersonalInformationPolicyWidget>(); });
    return true;
}();

// The back arrow: the disclosure chevron, which points to the left.
QImage backArrowImage() { return Images::named(ImageName::locationDisclosure); }

}  // namespace

ResetPasswordWidget::ResetPasswordWidget(QWidget* parent) : AuthorizationPage(parent) {
    backButton = account_parts::linkButton(this, false);
    backButton->setImage(backArrowImage());
    backButton->setFixedSize(32, 32);
    titleLabel = account_parts::label(this, Style::semibold, 24);
    emailTextView = account_parts::emailField(this);
    errorView = account_parts::errorBox(this);
    errorView->hide();
    actionButton = account_parts::actionButton(this);

    QVBoxLayout* column = this->column();
    // The leading side follows the layout direction, so in a right-to-left interface the button
    // moves to the right.
    column->addWidget(backButton, 0, Qt::AlignLeading);
    column->addWidget(titleLabel);
    column->addSpacing(24);
    column->addWidget(emailTextView);
    column->addWidget(errorView);
    column->addSpacing(12);
    column->addWidget(actionButton);
    column->addStretch();

    connect(backButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->back();
    });
    connect(actionButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->resetPassword();
    });
}

// A controller of another type leaves controller_ null, and the two buttons then do nothing. The
// same holds for bind() in the pages below.
void ResetPasswordWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    AuthorizationPage::bind(controller);
    controller_ = std::dynamic_pointer_cast<ResetPasswordViewController>(controller);
    if (controller_) controller_->setView(lifetime_.view());
}

void ResetPasswordWidget::setTexts(const QString& title, const QString& action, const QString& emailNormal,
                                   const QString& emailAccented) {
    titleLabel->setText(title);
    actionButton->setText(action);
    emailTextView->setupNormalPlaceholder(emailNormal);
    emailTextView->setupAccentedPlaceholder(emailAccented);
}

// Flips the image the button shows now, not a stored original, so each further call flips it
// again.
void ResetPasswordWidget::mirrorBackImage() { backButton->setImage(pantrel::mirror(backButton->image())); }

QString ResetPasswordWidget::emailText() const { return emailTextView->textField->text(); }

// The back button is locked too, so the user cannot leave the step with it while a request runs.
void ResetPasswordWidget::setProcessing(bool processing) {
    emailTextView->textField->setEnabled(!processing);
    actionButton->setEnabled(!processing);
    backButton->setEnabled(!processing);
}

void ResetPasswordWidget::setEmailAccented(bool accented) { emailTextView->setAccented(accented); }

// Creates exactly one of passcodeView and codeField. The other pointer stays null, and the methods
// below test for that instead of keeping the Entry value. The rest of the page is the same in both
// variants.
CodeStepWidget::CodeStepWidget(Entry entry, QWidget* parent) : AuthorizationPage(parent) {
    titleLabel = account_parts::label(this, Style::semibold, 24);
    subtitleLabel = account_parts::label(this, Style::regular, 14, true);
    errorView = account_parts::errorBox(this);
    errorView->hide();
    submitButton = account_parts::actionButton(this);
    noteLabel = account_parts::label(this, Style::regular, 13, true);
    otherStepButton = account_parts::linkButton(this, true);

    QVBoxLayout* column = this->column();
    column->addWidget(titleLabel);
    column->addWidget(subtitleLabel);
    column->addSpacing(24);
    if (entry == Entry::digits) {
        passcodeView = new PasscodeView(this);
        passcodeView->setFixedHeight(48);
        column->addWidget(passcodeView);
    } else {
        // The email field serves here for its look alone; its placeholders are set in setTexts().
        codeField = account_parts::emailField(this);
        column->addWidget(codeField);
    }
    column->addWidget(errorView);
    column->addSpacing(12);
    column->addWidget(submitButton);
    column->addStretch();
    column->addWidget(noteLabel);
    column->addWidget(otherStepButton);

    connect(submitButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->submit();
    });
    connect(otherStepButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->otherStep();
    });
}

void CodeStepWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    AuthorizationPage::bind(controller);
    // The cast aims at the type common to both code steps, so this one method serves either
    // controller.
    controller_ = std::dynamic_pointer_cast<CodeStepViewController>(controller);
    if (controller_) controller_->setView(lifetime_.view());
}

void CodeStepWidget::setTexts(const Texts& texts) {
    titleLabel->setText(texts.title);
    subtitleLabel->setText(texts.subtitle);
    submitButton->setText(texts.submit);
    otherStepButton->setText(texts.otherStep);
    noteLabel->setText(texts.note);
    // An empty note is hidden so that it takes no room above the link to the other step.
    noteLabel->setVisible(!texts.note.isEmpty());
    if (codeField) {
        codeField->setupNormalPlaceholder(texts.placeholderNormal);
        codeField->setupAccentedPlaceholder(texts.placeholderAccented);
    }
}

// Only the digit entry needs its number views set up; with the text field this does nothing.
void CodeStepWidget::setupEntry() {
    if (passcodeView) passcodeView->setupNumberViews();
}

void CodeStepWidget::clearCode() {
    if (passcodeView) passcodeView->clear();
    if (codeField) {
        codeField->textField->clear();
        // The text was removed by code, so the field is asked to bring its look in line with being
        // empty.
        codeField->validate();
    }
}

// The field is used without a test because the constructor creates it whenever there is no
// passcodeView.
QString CodeStepWidget::code() const {
    return passcodeView ? passcodeView->code() : codeField->textField->text();
}

void CodeStepWidget::setCodeAccented(bool accented) {
    if (passcodeView) passcodeView->setAccented(accented);
    if (codeField) codeField->setAccented(accented);
}

// Locks the link to the other step as well, so the step cannot be changed from here in the middle
// of a request.
void CodeStepWidget::setProcessing(bool processing) {
    if (passcodeView) passcodeView->setEnabled(!processing);
    if (codeField) codeField->textField->setEnabled(!processing);
    submitButton->setEnabled(!processing);
    otherStepButton->setEnabled(!processing);
}

OnboardingWidget::OnboardingWidget(QWidget* parent) : AuthorizationPage(parent) {
    welcomeLabel = account_parts::label(this, Style::semibold, 26);
    continueButton = account_parts::actionButton(this);
    QVBoxLayout* column = this->column();
    column->addSpacing(24);
    column->addWidget(welcomeLabel);
    column->addSpacing(24);
    // Three pairs of title and message, each followed by a gap of 16. setTexts() runs over the
    // same count, so both loops and the arrays have to change together.
    for (int index = 0; index < 3; ++index) {
        promoTitleLabels[index] = account_parts::label(this, Style::semibold, 17);
        promoMessageLabels[index] = account_parts::label(this, Style::regular, 14, true);
        column->addWidget(promoTitleLabels[index]);
        column->addWidget(promoMessageLabels[index]);
        column->addSpacing(16);
    }
    column->addStretch();
    column->addWidget(continueButton);
    connect(continueButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->continueAction();
    });
}

void OnboardingWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    AuthorizationPage::bind(controller);
    controller_ = std::dynamic_pointer_cast<OnboardingViewController>(controller);
    if (controller_) controller_->setView(lifetime_.view());
}

void OnboardingWidget::setTexts(const Texts& texts) {
    welcomeLabel->setText(texts.welcome);
    for (int index = 0; index < 3; ++index) {
        promoTitleLabels[index]->setText(texts.promoTitles[index]);
        promoMessageLabels[index]->setText(texts.promoMessages[index]);
    }
    continueButton->setText(texts.continueTitle);
}

// The text sits in a transparent scroll area between two thin lines, with the agree button below.
// The page only measures and displays; the controller decides when the lines show and when the
// button works.
PersonalInformationPolicyWidget::PersonalInformationPolicyWidget(QWidget* parent)
    : AuthorizationPage(parent) {
    disclaimerTitle = account_parts::label(this, Style::semibold, 22);
    disclaimerText = account_parts::label(this, Style::regular, 14, false, Qt::AlignLeading);
    // label() always adds vertical centring, which would put a short text in the middle of the
    // area; this replaces it so that the text starts at the top.
    disclaimerText->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    scrollView = new QScrollArea(this);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the label take the viewport's width and wrap to it, which is why the horizontal bar can
    // stay off.
    scrollView->setWidgetResizable(true);
    scrollView->viewport()->setAutoFillBackground(false);
    scrollView->setStyleSheet("QScrollArea { background: transparent; }");
    scrollView->setWidget(disclaimerText);
    // Must come after setWidget(), which turns the label's background filling on; otherwise the
    // label would cover the page's gradient.
    disclaimerText->setAutoFillBackground(false);
    // The kit's slim bar on the screen's blue, a little apart from the text it scrolls.
    QColor thumb = Palette::regularTextColor();
    // Half transparent, so the bar stays weaker than the text, which has the same colour.
    thumb.setAlphaF(0.5f);
    useThinScrollBar(*scrollView, {.track = Qt::transparent, .thumb = thumb});
    // On the bar's side, which is the trailing one.
    disclaimerText->setContentsMargins(QGuiApplication::isRightToLeft() ? QMargins(kConsentTextGap, 0, 0, 0)
                                                                        : QMargins(0, 0, kConsentTextGap, 0));
    topSeparator = CustomContentView::create<GradientSeparator>(this);
    bottomSeparator = CustomContentView::create<GradientSeparator>(this);
    for (GradientSeparator* separator : {topSeparator, bottomSeparator}) {
        separator->setFixedHeight(1);
        // Showing or hiding a line must not move the text under the reader's eyes.
        QSizePolicy policy = separator->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        separator->setSizePolicy(policy);
    }
    // Each line gets the page colour nearest to it with its alpha set to 0: the gradient's start
    // colour for the upper line, its end colour for the lower one.
    QColor startClear = Palette::applicationBackgroundStartColor();
    startClear.setAlphaF(0);
    QColor endClear = Palette::applicationBackgroundEndColor();
    endClear.setAlphaF(0);
    topSeparator->setup(Palette::regularBorderColor(), startClear);
    bottomSeparator->setup(Palette::regularBorderColor(), endClear);
    agreeButton = account_parts::actionButton(this);
    // Stays off until the controller calls setAgreeEnabled(true).
    agreeButton->setEnabled(false);

    QVBoxLayout* column = this->column();
    column->addWidget(disclaimerTitle);
    column->addWidget(topSeparator);
    // The stretch factor gives the text the height the other parts leave over.
    column->addWidget(scrollView, 1);
    column->addWidget(bottomSeparator);
    column->addWidget(agreeButton);
    connect(agreeButton, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->agree();
    });
}

void PersonalInformationPolicyWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    AuthorizationPage::bind(controller);
    controller_ = std::dynamic_pointer_cast<PersonalInformationPolicyViewController>(controller);
    if (controller_) controller_->setView(lifetime_.view());
}

void PersonalInformationPolicyWidget::setTexts(const QString& title, const QString& text,
                                               const QString& agree) {
    disclaimerTitle->setText(title);
    disclaimerText->setText(text);
    agreeButton->setText(agree);
}

// Turns the bar's value into an offset that falls as the user scrolls down. With a text 1000 high,
// a viewport of 400 and the bar at 120, the result is y -120, document 1000, visible 400; at the
// bottom y is -600. The text height is computed for the viewport's width because the label itself
// is stretched to fill the viewport when its text is short.
ConsentScroll PersonalInformationPolicyWidget::scroll() const {
    const QWidget* viewport = scrollView->viewport();
    return {.y = -static_cast<double>(scrollView->verticalScrollBar()->value()),
            .documentHeight = static_cast<double>(disclaimerText->heightForWidth(viewport->width())),
            .visibleHeight = static_cast<double>(viewport->height())};
}

// A text exactly as high as the viewport counts as fitting. This needs its own query because such
// a text leaves the bar nothing to scroll, so textDidScroll() cannot be expected.
bool PersonalInformationPolicyWidget::textFits() const {
    return disclaimerText->heightForWidth(scrollView->viewport()->width()) <=
           scrollView->viewport()->height();
}

// The upper line is set each time. For the lower one an empty bottomHidden means no change, so it
// keeps its present state.
void PersonalInformationPolicyWidget::setSeparators(const ConsentSeparators& separators) {
    topSeparator->setVisible(!separators.topHidden);
    if (separators.bottomHidden) bottomSeparator->setVisible(!*separators.bottomHidden);
}

void PersonalInformationPolicyWidget::setAgreeEnabled(bool enabled) { agreeButton->setEnabled(enabled); }

// Kept apart from the constructor so that reports start only when asked for. Each call adds
// another connection, so a second one would report every movement twice. valueChanged also fires
// when code moves the bar, not just the user.
void PersonalInformationPolicyWidget::observeScrolling() {
    connect(scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (controller_) controller_->textDidScroll();
    });
}

}  // namespace facetta
