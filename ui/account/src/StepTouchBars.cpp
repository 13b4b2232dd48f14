// The account steps' touch bars, each a row of its window buttons.
#include "facetta/AuthorizationTabViewController.h"
#include "facetta/Localized.h"
#include "facetta/OnboardingViewControllers.h"
#include "facetta/ResetPasswordViewController.h"
#include "facetta/SignInViewController.h"
#include "facetta/SignUpViewController.h"
#include "facetta/StepTouchBar.h"
#include "facetta/touchbar/TouchBarItem.h"

namespace facetta {

namespace {

// Marks one button in each step's bar, its main action; the other buttons pass no colour.
constexpr const char* kPrimaryBezel = "regularActionButtonStartColor";

}  // namespace

// The step bar is built on the first call and then reused, so the titles are looked up once. The
// actions capture a bare this and must not outlive the controller; the controller holds the step
// bar in touchBar_, and StepTouchBar runs an action only while that object exists.
std::shared_ptr<touchbar::TouchBar> SignInViewController::touchBar() {
    if (!touchBar_) {
        touchBar_ = StepTouchBar::following(
            *this,
            {{"registerItemIdentifier",
              localized("authorization.sign_up.title"),
              {},
              {},
              [this] { signUp(); }},
             {"resetPasswordItemIdentifier",
              localized("authorization.reset_password.action"),
              {},
              {},
              [this] { forgotPassword(); }},
             {"loginItemIdentifier", localized("authorization.log_in.title"), {}, kPrimaryBezel, [this] {
                  signIn();
              }}});
    }
    return touchBar_->touchBar();
}

// Uses two identifiers that the sign-in bar also has, with the coloured bezel moved to
// registration. Each StepTouchBar searches its own buttons, so the repeated names do not collide.
std::shared_ptr<touchbar::TouchBar> SignUpViewController::touchBar() {
    if (!touchBar_) {
        touchBar_ = StepTouchBar::following(
            *this,
            {{"loginItemIdentifier", localized("authorization.log_in.title"), {}, {}, [this] { signIn(); }},
             {"registerItemIdentifier", localized("authorization.sign_up.title"), {}, kPrimaryBezel, [this] {
                  signUp();
              }}});
    }
    return touchBar_->touchBar();
}

std::shared_ptr<touchbar::TouchBar> ResetPasswordViewController::touchBar() {
    if (!touchBar_) {
        // The back button shows the system's image; images are names here, so it always exists.
        touchBar_ = StepTouchBar::following(
            *this, {{"backItemIdentifier", {}, "NSTouchBarGoBackTemplate", {}, [this] { back(); }},
                    {"resetItemIdentifier",
                     localized("authorization.reset_password.action"),
                     {},
                     kPrimaryBezel,
                     [this] { resetPassword(); }}});
    }
    return touchBar_->touchBar();
}

std::shared_ptr<touchbar::TouchBar> OnboardingViewController::touchBar() {
    if (!touchBar_) {
        // The last argument names a group, so the bar has one item with the Continue button
        // inside, and that group also becomes the principal item.
        touchBar_ = StepTouchBar::following(*this,
                                            {{"onboardingContinueItemIdentifier",
                                              localized("onboarding.action.continue"),
                                              {},
                                              kPrimaryBezel,
                                              [this] { continueAction(); }}},
                                            "onboardingGroupItemIdentifier");
    }
    return touchBar_->touchBar();
}

}  // namespace facetta

namespace facetta {

// One bar with one fixed item serves whichever step is selected; what the group holds is decided
// in makeItem.
std::shared_ptr<touchbar::TouchBar> AuthorizationTabViewController::touchBar() {
    if (!touchBar_) touchBar_ = touchbar::TouchBar::create(weak_from_this(), {std::string(kGroupItem)});
    return touchBar_;
}

// Fills the group from the selected step's own bar. The selection is read when the item is made,
// and asking the step for its bar creates that bar if it does not exist yet.
std::shared_ptr<touchbar::TouchBarItem> AuthorizationTabViewController::makeItem(
    touchbar::TouchBar&, const std::string& identifier) {
    if (identifier != kGroupItem) return nullptr;
    std::vector<std::shared_ptr<touchbar::TouchBarItem>> items;
    const int index = selectedTabViewItemIndex();
    // Both ends are checked because the index is cast to an unsigned type below, where -1 would
    // become a huge position. A tab that is not an AuthorizationItem, or one that returns no bar,
    // leaves the list empty, and the result is then an empty group rather than null.
    if (index >= 0 && index < static_cast<int>(tabs().size())) {
        const auto step =
            std::dynamic_pointer_cast<AuthorizationItem>(tabs()[static_cast<std::size_t>(index)]);
        if (const auto bar = step ? step->touchBar() : nullptr) items = bar->items();
    }
    return touchbar::GroupTouchBarItem::create(identifier, std::move(items));
}

}  // namespace facetta
