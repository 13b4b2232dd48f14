/*
 * Checks the touch bar that a confirmation sheet offers next to its window. The bar holds one
 * group item, whose buttons mirror the sheet's agree and disagree titles, and a tap on one runs
 * the same handler and closes the same dialog as the sheet's own button. The first test presents
 * the sheet over a window and taps; the second needs no window and checks when the controller
 * keeps its bar and when it builds another.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facetta/ConfirmationSheetViewController.h"
#include "facetta/SheetHost.h"
#include "facetta/Storyboard.h"
#include "facetta/touchbar/Controls.h"
#include "facetta/touchbar/TouchBar.h"
#include "facetta/touchbar/TouchBarItem.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::ConfirmationSheetViewController;
namespace touchbar = facetta::touchbar;

// The buttons of the sheet's group item, by identifier and title.
struct SheetBarButton {
    std::string identifier;
    QString title;
    std::optional<std::string> bezel;
    // Memberwise equality lets a whole vector of buttons be compared at once, which checks order
    // and bezel colour as well as the titles.
    bool operator==(const SheetBarButton&) const = default;
};

std::vector<SheetBarButton> sheetBarButtons(touchbar::TouchBar& bar) {
    std::vector<SheetBarButton> buttons;
    const auto group =
        std::dynamic_pointer_cast<touchbar::GroupTouchBarItem>(bar.item("SheetButtonGroupIdentifier"));
    // A bar without the group gives an empty list, so the caller's comparison fails with a
    // readable message instead of crashing here.
    if (!group) return buttons;
    for (const auto& item : group->items()) {
        // The cast is dereferenced directly, so this helper requires the group to hold nothing but
        // CustomTouchBarItem objects.
        const auto& button = std::dynamic_pointer_cast<touchbar::CustomTouchBarItem>(item)->button();
        buttons.push_back({item->identifier(), button->title, button->bezelColor});
    }
    return buttons;
}

TEST(SheetTouchBarTest, TheGroupShowsTheSheetsButtonsAndATapAnswersAsTheWindowDoes) {
    struct Case {
        std::optional<QString> disagreeTitle;
        std::vector<SheetBarButton> buttons;
        // An index into the group's buttons, not a fixed role: with both titles set, 0 is disagree
        // and 1 is agree, while with agree alone 0 is agree.
        std::size_t tapped;
        std::vector<std::string> answers;
    };
    const SheetBarButton agree{"SheetAgreeButtonIdentifier", "Install", "systemBlueColor"};
    const SheetBarButton disagree{"SheetDisagreeButtonIdentifier", "Not now", std::nullopt};
    const Case cases[] = {
        {std::nullopt, {agree}, 0, {"agree"}},
        {QString("Not now"), {disagree, agree}, 0, {"disagree"}},
        {QString("Not now"), {disagree, agree}, 1, {"agree"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.front() + " " + std::to_string(c.buttons.size()));
        QWidget window;
        window.resize(370, 575);
        window.show();
        auto sheet = facetta::controller<ConfirmationSheetViewController>(
            facetta::Storyboard::applicationScreen, "confirmationSheet");
        std::vector<std::string> answers;
        sheet->setAgreeTitle("Install");
        sheet->setDisagreeTitle(c.disagreeTitle);
        sheet->setAgreeHandler([&] { answers.push_back("agree"); });
        sheet->setDisagreeHandler([&] { answers.push_back("disagree"); });
        QPointer<QDialog> dialog = facetta::presentSheet(sheet, window, {});
        ASSERT_TRUE(dialog);

        const auto bar = sheet->touchBar();
        EXPECT_EQ(bar->defaultItemIdentifiers(), std::vector<std::string>{"SheetButtonGroupIdentifier"});
        EXPECT_EQ(bar->principalItemIdentifier(), "SheetButtonGroupIdentifier");
        EXPECT_EQ(bar->item("SheetAgreeButtonIdentifier"), nullptr) << "only the group is made by the bar";
        ASSERT_EQ(sheetBarButtons(*bar), c.buttons);

        const auto group =
            std::dynamic_pointer_cast<touchbar::GroupTouchBarItem>(bar->item("SheetButtonGroupIdentifier"));
        auto& button =
            *std::dynamic_pointer_cast<touchbar::CustomTouchBarItem>(group->items().at(c.tapped))->button();
        // The second tap lands on a sheet that is already answered and must add nothing, so the
        // recorded answers still hold a single entry.
        button.tap();
        button.tap();
        // The dialog may be hidden or already deleted when the wait ends; the QPointer turns null
        // in the second case, so both count as closed.
        testbed_desktop::waitForUi([&] { return !dialog || !dialog->isVisible(); });
        EXPECT_TRUE(!dialog || !dialog->isVisible()) << "the answer closes the sheet";
        EXPECT_EQ(answers, c.answers) << "once";
        // Reached with a live dialog if the sheet did not close or is not deleted yet; the window
        // it hangs on is destroyed at the end of this round.
        if (dialog) dialog->reject();
        testbed_desktop::drainUi();
    }
}

TEST(SheetTouchBarTest, ATitleChangeMakesTheBarAgain) {
    auto sheet = facetta::controller<ConfirmationSheetViewController>(facetta::Storyboard::applicationScreen,
                                                                      "confirmationSheet");
    sheet->setAgreeTitle("Install");
    const auto first = sheet->touchBar();
    // As long as no title changes, repeated calls return the same bar.
    EXPECT_EQ(sheet->touchBar(), first);
    EXPECT_EQ(sheetBarButtons(*first).size(), 1u);
    sheet->setDisagreeTitle(QString("Later"));
    const auto second = sheet->touchBar();
    EXPECT_NE(second, first);
    EXPECT_EQ(sheetBarButtons(*second).size(), 2u);
    sheet->setAgreeTitle("Go");
    // Agree comes last in the group, so back() is the agree button even with a disagree button
    // before it.
    EXPECT_EQ(sheetBarButtons(*sheet->touchBar()).back().title, "Go");
}

}  // namespace
