/*
 * Drives the two screens a new user passes before signing up: the welcome page and the personal
 * data policy. The welcome page leads to the policy, and agreeing there sends a request whose
 * answer leads to sign-up. The agree button is enabled when the text fits its area or once the
 * user has scrolled it. Scrolling also updates the lines above and below the text.
 */
#include "facetta/OnboardingViewControllers.h"

#include <cmath>

#include "facetta/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

// How far, in pixels, the text must have scrolled before the top line shows, and how close to
// its end the bottom line goes.
constexpr double kTopSeparatorScroll = -10;
constexpr double kBottomSeparatorMargin = 5;

}  // namespace

std::shared_ptr<OnboardingViewController> OnboardingViewController::create() {
    return std::make_shared<OnboardingViewController>(Private{});
}

void OnboardingViewController::viewDidLoad() {
    AuthorizationStep::viewDidLoad();
    platform::requireMainThread("OnboardingViewController");
    const auto shown = view_.lock();
    if (!shown) return;
    shown->setTexts({.welcome = localized("onboarding.welcome"),
                     .promoTitles = {localized("onboarding.first_promo.title"),
                                     localized("onboarding.second_promo.title"),
                                     localized("onboarding.third_promo.title")},
                     .promoMessages = {localized("onboarding.first_promo.message"),
                                       localized("onboarding.second_promo.message"),
                                       localized("onboarding.third_promo.message")},
                     .continueTitle = localized("onboarding.action.continue")});
}

void OnboardingViewController::continueAction() {
    moveTo(TabItemIdentifier::policy, TabItemIdentifier::onboarding);
}

// Scrolling down makes y negative, hence the negative limit and the abs. At y = 0 the top line is
// hidden; at y = -10 it shows. With a document height of 500 and 300 visible, the bottom line
// hides once |y| passes 500 - 300 - 5 = 195. With no document height, bottomHidden keeps its
// default.
ConsentSeparators consentSeparators(const ConsentScroll& scroll) {
    ConsentSeparators separators{.topHidden = scroll.y > kTopSeparatorScroll};
    if (scroll.documentHeight) {
        separators.bottomHidden =
            std::abs(scroll.y) > *scroll.documentHeight - scroll.visibleHeight - kBottomSeparatorMargin;
    }
    return separators;
}

std::shared_ptr<PersonalInformationPolicyViewController> PersonalInformationPolicyViewController::create() {
    return std::make_shared<PersonalInformationPolicyViewController>(Private{});
}

std::shared_ptr<PersonalInformationPolicyView> PersonalInformationPolicyViewController::view() const {
    platform::requireMainThread("PersonalInformationPolicyViewController");
    return view_.lock();
}

void PersonalInformationPolicyViewController::viewDidLoad() {
    AuthorizationStep::viewDidLoad();
    if (const auto shown = view()) {
        shown->setTexts(localized("onboarding.disclaimer.title"), localized("onboarding.disclaimer.text"),
                        localized("onboarding.disclaimer.action"));
    }
    // Sets the lines for the starting position, before there has been a scroll to report.
    updateSeparators();
}

void PersonalInformationPolicyViewController::viewDidAppear() {
    AuthorizationStep::viewDidAppear();
    const auto shown = view();
    if (!shown) return;
    // Text that fits never scrolls, so waiting for textDidScroll would leave the button disabled
    // for good.
    if (shown->textFits()) {
        shown->setAgreeEnabled(true);
        return;
    }
    // One observation for the screen's life: appearing again adds none.
    if (observing_) return;
    observing_ = true;
    shown->observeScrolling();
}

void PersonalInformationPolicyViewController::updateSeparators() {
    if (const auto shown = view()) shown->setSeparators(consentSeparators(shown->scroll()));
}

// The first scroll is enough to enable agreeing; the end of the text need not be reached.
void PersonalInformationPolicyViewController::textDidScroll() {
    if (const auto shown = view()) shown->setAgreeEnabled(true);
    updateSeparators();
}

void PersonalInformationPolicyViewController::agree() {
    const auto container = delegate().lock();
    if (!container) return;
    // The contents of the answer are not read: its arrival moves the story on. The completion
    // holds the screen strongly until then, and the hop to the main queue is required because the
    // container's move checks for the main thread.
    container->request(
        authorization_action::policyAgree{},
        [self = shared_from_this()](std::optional<platform::Error>, std::optional<AuthorizationErrorReason>) {
            platform::DispatchQueue::main()->async(
                [self] { self->moveTo(TabItemIdentifier::signUp, TabItemIdentifier::policy); });
        });
}

}  // namespace facetta
