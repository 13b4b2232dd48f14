#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string_view>

#include "facetta/AuthorizationStep.h"

namespace facetta {

// What the welcome screen shows.
class OnboardingView {
public:
    virtual ~OnboardingView() = default;
    struct Texts {
        QString welcome;
        QString promoTitles[3];
        QString promoMessages[3];
        QString continueTitle;
    };
    virtual void setTexts(const Texts& texts) = 0;
};

// The welcome of a first start; continuing leads to the consent step.
class OnboardingViewController : public AuthorizationStep {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "OnboardingViewController";
    static constexpr std::string_view storyboardIdentifier = "onboarding";
    std::string_view typeName() const override { return kTypeName; }

    static std::shared_ptr<OnboardingViewController> create();
    explicit OnboardingViewController(Private) {}

    void setView(std::weak_ptr<OnboardingView> view) { view_ = std::move(view); }
    void viewDidLoad() override;
    void continueAction();
    // The continue button alone, in a group.
    std::shared_ptr<touchbar::TouchBar> touchBar() override;

private:
    std::weak_ptr<OnboardingView> view_;
    std::shared_ptr<StepTouchBar> touchBar_;
};

// Where the consent text stands in its scroll view: y the content's origin (0 at the top, going
// negative as it scrolls down), the text's fitting height when there is a text, the visible height.
struct ConsentScroll {
    double y = 0;
    std::optional<double> documentHeight;
    double visibleHeight = 0;
};
struct ConsentSeparators {
    bool topHidden = false;
    // None: the bottom separator stays as it is.
    std::optional<bool> bottomHidden = std::nullopt;
    bool operator==(const ConsentSeparators&) const = default;
};
// A separator shows only where text is hidden beyond it.
ConsentSeparators consentSeparators(const ConsentScroll& scroll);

// What the consent screen shows.
class PersonalInformationPolicyView {
public:
    virtual ~PersonalInformationPolicyView() = default;
    virtual void setTexts(const QString& title, const QString& text, const QString& agree) = 0;
    virtual ConsentScroll scroll() const = 0;
    // True when the whole text is visible without scrolling.
    virtual bool textFits() const = 0;
    virtual void setSeparators(const ConsentSeparators& separators) = 0;
    virtual void setAgreeEnabled(bool enabled) = 0;
    // From now on every scroll calls the controller's `textDidScroll()`.
    virtual void observeScrolling() = 0;
};

// The personal-information consent: agreeing becomes possible once the whole text has been
// visible or scrolled, and leads to sign-up whatever the program answers.
class PersonalInformationPolicyViewController
    : public AuthorizationStep,
      public std::enable_shared_from_this<PersonalInformationPolicyViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "PersonalInformationPolicyViewController";
    static constexpr std::string_view storyboardIdentifier = "policy";
    std::string_view typeName() const override { return kTypeName; }

    static std::shared_ptr<PersonalInformationPolicyViewController> create();
    explicit PersonalInformationPolicyViewController(Private) {}

    void setView(std::weak_ptr<PersonalInformationPolicyView> view) { view_ = std::move(view); }
    void viewDidLoad() override;
    void viewDidAppear() override;

    void updateSeparators();
    void textDidScroll();
    void agree();

private:
    std::shared_ptr<PersonalInformationPolicyView> view() const;
    std::weak_ptr<PersonalInformationPolicyView> view_;
    bool observing_ = false;
};

}  // namespace facetta
