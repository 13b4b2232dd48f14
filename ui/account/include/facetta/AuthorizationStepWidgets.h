/*
 * Qt pages for four kinds of signed-out step: password reset, code entry, welcome and consent.
 * Each class is at once the page and the view its step controller talks to: bind() receives the
 * controller, and texts and state come back through the view interface's overrides. The page holds
 * a strong reference to its controller, while the code, welcome and consent controllers keep their
 * view only weakly, so the two don't keep each other alive. The pages that can report a refusal
 * also mix in ErrorPresentable, which does the fading for them.
 */
#pragma once

#include <memory>

#include "facetta/AccountScreenParts.h"
#include "facetta/CodeViewControllers.h"
#include "facetta/ErrorPresentable.h"
#include "facetta/OnboardingViewControllers.h"
#include "facetta/ResetPasswordViewController.h"
#include "pantrel/ViewLifetime.h"

class QLabel;
class QScrollArea;

namespace facetta {

class GradientSeparator;
class HoverButton;
class PasscodeView;
class TextFieldView;

class ResetPasswordWidget : public AuthorizationPage, public ResetPasswordView, public ErrorPresentable {
public:
    explicit ResetPasswordWidget(QWidget* parent = nullptr);
    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // Outlets.
    HoverButton* backButton = nullptr;
    QLabel* titleLabel = nullptr;
    TextFieldView* emailTextView = nullptr;
    ErrorBox* errorView = nullptr;
    HoverButton* actionButton = nullptr;

    // ErrorPresentable reaches the box through this call, so errorView must be set before an error
    // is shown or hidden.
    ErrorBox* errorBox() const override { return errorView; }
    void setTexts(const QString& title, const QString& action, const QString& emailNormal,
                  const QString& emailAccented) override;
    void mirrorBackImage() override;
    QString emailText() const override;
    void setProcessing(bool processing) override;
    void setEmailAccented(bool accented) override;
    // Both bases declare showError, and only the view interface's is virtual. This override joins
    // them; without the qualified name it would call itself forever.
    void showError(const QString& text) override { ErrorPresentable::showError(text); }
    void hideError() override { ErrorPresentable::hideError(); }

private:
    std::shared_ptr<ResetPasswordViewController> controller_;
    // Declared last, so it is destroyed first, before the page lets go of its controller.
    pantrel::ViewLifetime<ResetPasswordView> lifetime_{*this};
};

// Either code step: the one-time code's row of digit cells, or the recovery code's field.
class CodeStepWidget : public AuthorizationPage, public CodeEntryView, public ErrorPresentable {
public:
    // Picks which of passcodeView and codeField the page works with; the other outlet has nothing
    // to show, so check for null before using either.
    enum class Entry { digits, field };
    explicit CodeStepWidget(Entry entry, QWidget* parent = nullptr);
    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // Outlets; the entry is one of the two.
    QLabel* titleLabel = nullptr;
    QLabel* subtitleLabel = nullptr;
    PasscodeView* passcodeView = nullptr;
    TextFieldView* codeField = nullptr;
    ErrorBox* errorView = nullptr;
    HoverButton* submitButton = nullptr;
    QLabel* noteLabel = nullptr;
    HoverButton* otherStepButton = nullptr;

    ErrorBox* errorBox() const override { return errorView; }
    void setTexts(const Texts& texts) override;
    void setupEntry() override;
    void clearCode() override;
    QString code() const override;
    void setCodeAccented(bool accented) override;
    // With true, the entry, submitButton and otherStepButton are all disabled, so no second code
    // can be sent while one awaits its answer.
    void setProcessing(bool processing) override;
    void showError(const QString& text) override { ErrorPresentable::showError(text); }
    void hideError() override { ErrorPresentable::hideError(); }

private:
    std::shared_ptr<CodeStepViewController> controller_;
    pantrel::ViewLifetime<CodeEntryView> lifetime_{*this};
};

class OnboardingWidget : public AuthorizationPage, public OnboardingView {
public:
    explicit OnboardingWidget(QWidget* parent = nullptr);
    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // Outlets.
    QLabel* welcomeLabel = nullptr;
    // Three promos, matching the arrays in OnboardingView::Texts; index i of the titles belongs
    // with index i of the messages, and the sizes must change together.
    QLabel* promoTitleLabels[3] = {};
    QLabel* promoMessageLabels[3] = {};
    HoverButton* continueButton = nullptr;

    void setTexts(const Texts& texts) override;

private:
    std::shared_ptr<OnboardingViewController> controller_;
    pantrel::ViewLifetime<OnboardingView> lifetime_{*this};
};

class PersonalInformationPolicyWidget : public AuthorizationPage, public PersonalInformationPolicyView {
public:
    explicit PersonalInformationPolicyWidget(QWidget* parent = nullptr);
    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // Outlets.
    QLabel* disclaimerTitle = nullptr;
    QLabel* disclaimerText = nullptr;
    QScrollArea* scrollView = nullptr;
    GradientSeparator* topSeparator = nullptr;
    GradientSeparator* bottomSeparator = nullptr;
    HoverButton* agreeButton = nullptr;

    void setTexts(const QString& title, const QString& text, const QString& agree) override;
    // The origin goes negative on the way down: a text scrolled by 40 has y = -40.
    ConsentScroll scroll() const override;
    // A text that fits never scrolls, so waiting for a scroll alone would leave agreeing
    // impossible.
    bool textFits() const override;
    // An empty bottomHidden means the bottom separator keeps its current state, not that it is
    // shown.
    void setSeparators(const ConsentSeparators& separators) override;
    void setAgreeEnabled(bool enabled) override;
    void observeScrolling() override;

private:
    std::shared_ptr<PersonalInformationPolicyViewController> controller_;
    pantrel::ViewLifetime<PersonalInformationPolicyView> lifetime_{*this};
};

}  // namespace facetta
