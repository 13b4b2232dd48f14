/*
 * Walks one tray widget through its loading, main and unauthorized menus and checks that icon,
 * menus and delegate follow the controller. Calls go into the controller, and their effects are
 * read back from the widget's icon and menus. The steps share one widget, so their order matters:
 * the menu opened midway must still be open when the last switch closes it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>
#include <vector>

#include "facetta/StatusItemWidget.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace facetta;

class TrayDelegate : public StatusItemControllerDelegate {
public:
    void statusItemController(StatusItemController&, Item item) override { items.push_back(item); }
    std::vector<Item> items;
};

TEST(StatusItemWidgetTests, TheIconCarriesTheChosenMenuWhoseActionsReachTheControllerAndSurviveAStateChange) {
    StatusItemWidget widget;
    const auto delegate = std::make_shared<TrayDelegate>();
    const auto& controller = widget.controller();
    controller->setDelegate(delegate);
    int quits = 0;
    controller->setQuitAction([&quits] { ++quits; });
    EXPECT_TRUE(widget.trayIcon().isVisible()) << "made and shown, host or not";
    EXPECT_FALSE(widget.trayIcon().icon().isNull());
    EXPECT_EQ(widget.trayIcon().contextMenu(), &widget.menu(StatusItemMenu::loading));
    widget.menu(StatusItemMenu::loading).actions().back()->trigger();
    EXPECT_EQ(quits, 1) << "the entries made while the controller was being made reach it";

    controller->selectMenu(StatusItemMenu::main);
    QMenu& main = widget.menu(StatusItemMenu::main);
    EXPECT_EQ(widget.trayIcon().contextMenu(), &main);
    main.popup(QPoint(20, 20));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return main.isVisible(); }));
    // Copied before the state change, so the comparison below shows that the same QAction objects
    // are kept and updated in place.
    const auto actions = main.actions();
    controller->setCurrentState(ScreenState::enabling);
    EXPECT_EQ(main.actions(), actions);
    EXPECT_TRUE(main.isVisible()) << "a state change never closes an open menu";
    EXPECT_EQ(actions[1]->text(), "Cancel Connecting");
    EXPECT_FALSE(actions[3]->isEnabled()) << "no location change while connecting";
    actions[1]->trigger();
    // Exactly one entry: the quit action triggered earlier ran its own callback and reported
    // nothing here.
    EXPECT_EQ(delegate->items, std::vector{StatusItemControllerDelegate::Item::toggleVPN});

    controller->selectMenu(StatusItemMenu::unauthorized);
    EXPECT_FALSE(main.isVisible()) << "switching menus closes the open one";
    EXPECT_EQ(widget.trayIcon().contextMenu(), &widget.menu(StatusItemMenu::unauthorized));
}

}  // namespace
