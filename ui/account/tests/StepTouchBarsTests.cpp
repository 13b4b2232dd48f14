/*
 * Checks the touch bars of the account steps: which buttons each step offers, which one is
 * highlighted, and what a tap does. The first test selects each step in the container loaded from
 * the storyboard and reads the bar that the container then gives. The second makes single steps,
 * taps their buttons and reads the moves that reach MoveRecorder. Small helpers flatten a bar's
 * nested groups into a plain list of buttons, so tests don't depend on the grouping.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "facetta/AuthorizationTabViewController.h"
#include "facetta/OnboardingViewControllers.h"
#include "facetta/ResetPasswordViewController.h"
#include "facetta/SignInViewController.h"
#include "facetta/SignUpViewController.h"
#include "facetta/Storyboard.h"
#include "facetta/touchbar/Controls.h"
#include "facetta/touchbar/TouchBar.h"
#include "facetta/touchbar/TouchBarItem.h"

namespace {

using facetta::TabItemIdentifier;
namespace touchbar = facetta::touchbar;
using BarIdentifiers = std::vector<std::string>;
using StepMoveSeen = std::pair<TabItemIdentifier, TabItemIdentifier>;

// Stands in for the container: it ignores requests and keeps the moves. Each pair has the
// destination first and the step being left second, in the order of move's parameters.
class MoveRecorder : public facetta::AuthorizationItemDelegate {
public:
    void request(const facetta::AuthorizationItemAction&, facetta::AuthorizationCompletion) override {}
    void move(TabItemIdentifier to, TabItemIdentifier from) override { moves.emplace_back(to, from); }
    std::vector<StepMoveSeen> moves;
};

// The buttons of items, groups opened up.
void collectButtons(const std::vector<std::shared_ptr<touchbar::TouchBarItem>>& items,
                    std::vector<std::shared_ptr<touchbar::CustomTouchBarItem>>& buttons) {
    // Goes into a group where it stands, so the buttons come out in the order in which the bar
    // shows them. Items that are neither groups nor custom items are left out.
    for (const auto& item : items) {
        if (const auto group = std::dynamic_pointer_cast<touchbar::GroupTouchBarItem>(item)) {
            collectButtons(group->items(), buttons);
        } else if (const auto custom = std::dynamic_pointer_cast<touchbar::CustomTouchBarItem>(item)) {
            buttons.push_back(custom);
        }
    }
}

std::vector<std::shared_ptr<touchbar::CustomTouchBarItem>> barButtons(touchbar::TouchBar& bar) {
    std::vector<std::shared_ptr<touchbar::CustomTouchBarItem>> buttons;
    collectButtons(bar.items(), buttons);
    return buttons;
}

BarIdentifiers identifiersOf(touchbar::TouchBar& bar) {
    BarIdentifiers identifiers;
    for (const auto& button : barButtons(bar)) identifiers.push_back(button->identifier());
    return identifiers;
}

// Gives null when the bar has no such button, so a caller has to check or be sure that it is
// there.
std::shared_ptr<touchbar::CustomTouchBarItem> barButton(touchbar::TouchBar& bar,
                                                        const std::string& identifier) {
    for (const auto& button : barButtons(bar)) {
        if (button->identifier() == identifier) return button;
    }
    return nullptr;
}

// The primary button is the one with a bezel colour. The same identifier can play both parts:
// loginItemIdentifier is primary on the sign-in step but an ordinary button on the sign-up step.
TEST(StepTouchBars, EachStepShowsItsButtonsAndTheContainerTheSelectedStepsInOneGroup) {
    struct Case {
        TabItemIdentifier step;
        BarIdentifiers buttons;
        std::string primary;
    };
    const Case cases[] = {
        {TabItemIdentifier::signIn,
         {"registerItemIdentifier", "resetPasswordItemIdentifier", "loginItemIdentifier"},
         "loginItemIdentifier"},
        {TabItemIdentifier::signUp,
         {"loginItemIdentifier", "registerItemIdentifier"},
         "registerItemIdentifier"},
        {TabItemIdentifier::resetPassword,
         {"backItemIdentifier", "resetItemIdentifier"},
         "resetItemIdentifier"},
        {TabItemIdentifier::onboarding,
         {"onboardingContinueItemIdentifier"},
         "onboardingContinueItemIdentifier"},
        {TabItemIdentifier::policy, {}, ""},
    };
    const auto container =
        facetta::initial<facetta::AuthorizationTabViewController>(facetta::Storyboard::authorization);
    ASSERT_TRUE(container);
    // Holding the first bar keeps it alive, so a new bar can't turn up at the same address and
    // pass for the old one.
    const auto before = container->touchBar();
    EXPECT_EQ(before->defaultItemIdentifiers(), BarIdentifiers{"groupItemIdentifier"});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.step)));
        container->select(c.step);
        const auto bar = container->touchBar();
        EXPECT_NE(bar, before) << "made again after the step changes";
        EXPECT_EQ(identifiersOf(*bar), c.buttons);
        for (const auto& button : barButtons(*bar)) {
            const bool primary = button->identifier() == c.primary;
            EXPECT_EQ(button->button()->bezelColor.has_value(), primary) << button->identifier();
            // A button needs something to show: a title, an image or both.
            EXPECT_TRUE(button->button()->title.size() > 0 || !button->button()->imageName.empty());
        }
    }
    // Relies on onboarding being the fourth tab. The step's own bar is asked here because its
    // principal item is a group, and identifiersOf never lists groups.
    const auto onboarding =
        std::dynamic_pointer_cast<facetta::AuthorizationItem>(container->tabs()[3])->touchBar();
    EXPECT_EQ(onboarding->principalItemIdentifier(), "onboardingGroupItemIdentifier");
}

// Each button is tried while its step is busy and again when it is idle, on the same bar object,
// so an existing button has to follow the state.
TEST(StepTouchBars, AButtonTakesItsStepsPathAndNoneWorksWhileBusy) {
    const auto recorder = std::make_shared<MoveRecorder>();
    const auto signUp = facetta::SignUpViewController::create();
    const auto reset = facetta::ResetPasswordViewController::create();
    const auto onboarding = facetta::OnboardingViewController::create();
    signUp->setDelegate(recorder);
    reset->setDelegate(recorder);
    onboarding->setDelegate(recorder);
    struct Case {
        std::shared_ptr<touchbar::TouchBar> bar;
        std::string button;
        // Wraps each step's setProcessing in a function, so that one loop can drive three
        // different controller types. The lambdas refer to the locals above, which outlive the
        // cases.
        std::function<void(bool)> setProcessing;
        StepMoveSeen move;
    };
    const Case cases[] = {
        {signUp->touchBar(),
         "loginItemIdentifier",
         [&](bool busy) { signUp->setProcessing(busy); },
         {TabItemIdentifier::signIn, TabItemIdentifier::signUp}},
        {reset->touchBar(),
         "backItemIdentifier",
         [&](bool busy) { reset->setProcessing(busy); },
         {TabItemIdentifier::signIn, TabItemIdentifier::resetPassword}},
        {onboarding->touchBar(),
         "onboardingContinueItemIdentifier",
         [&](bool busy) { onboarding->setProcessing(busy); },
         {TabItemIdentifier::policy, TabItemIdentifier::onboarding}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // One recorder serves all the rounds, so moves of the round before have to go first.
        recorder->moves.clear();
        const auto item = barButton(*c.bar, c.button);
        ASSERT_TRUE(item);
        auto& button = *item->button();
        c.setProcessing(true);
        EXPECT_FALSE(button.isEnabled);
        // The tap on a disabled button must be swallowed, not kept for later: after the step is
        // idle again, one tap has to give exactly one move.
        button.tap();
        EXPECT_TRUE(recorder->moves.empty());
        c.setProcessing(false);
        EXPECT_TRUE(button.isEnabled);
        button.tap();
        EXPECT_EQ(recorder->moves, std::vector{c.move});
    }
    EXPECT_EQ(barButton(*reset->touchBar(), "backItemIdentifier")->button()->imageName,
              "NSTouchBarGoBackTemplate");

    // Made while busy: disabled from the start; the step gone, a kept button does nothing.
    signUp->setProcessing(true);
    auto fresh = facetta::SignUpViewController::create();
    fresh->setDelegate(recorder);
    // Set before the bar is first asked for, so the button has to take the busy state as it is
    // made, not from a later change.
    fresh->setProcessing(true);
    // The shared pointer keeps the item alive after the bar and the step that made it are gone.
    const auto kept = barButton(*fresh->touchBar(), "loginItemIdentifier");
    EXPECT_FALSE(kept->button()->isEnabled);
    // Back to idle before the step goes away, so the silent tap below is due to the step being
    // gone and not to a button left disabled.
    fresh->setProcessing(false);
    fresh.reset();
    recorder->moves.clear();
    kept->button()->tap();
    EXPECT_TRUE(recorder->moves.empty());
}

}  // namespace
