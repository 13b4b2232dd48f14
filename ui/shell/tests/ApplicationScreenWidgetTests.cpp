#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "facetta/ApplicationMenuTooltipView.h"
#include "facetta/ApplicationScreenWidget.h"
#include "facetta/BottomPanel.h"
#include "facetta/Configuration.h"
#include "facetta/ContentRegistry.h"
#include "facetta/ControllerWidget.h"
#include "facetta/CoreEvent.h"
#include "facetta/DrawerContainerView.h"
#include "facetta/DrawerWidget.h"
#include "facetta/HoverButton.h"
#include "facetta/PopoverController.h"
#include "facetta/Storyboard.h"
#include "facetta/VPNButton.h"
#include "facetta/VPNButtonBackgroundView.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "facetta_testing/RecordingAnalytics.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using facetta::ApplicationScreenButtonType;
using facetta::ApplicationScreenViewController;
using facetta::ApplicationScreenWidget;
using facetta::DrawerItemIdentifier;
using facetta::DrawerWidget;

// A drawer content that records its appearance calls.
class PaneStandIn : public pantrel::ViewController {
public:
    // Also the key under which the fixture registers the content, so both must stay the same
    // string. One registration serves all four panes, as they share the name.
    static constexpr std::string_view kTypeName = "ScreenWidgetPaneStandIn";
    std::string_view typeName() const override { return kTypeName; }
    void viewWillAppear() override { calls.push_back("will appear"); }
    void viewDidAppear() override { calls.push_back("did appear"); }
    void viewWillDisappear() override { calls.push_back("will disappear"); }
    void viewDidDisappear() override { calls.push_back("did disappear"); }
    std::vector<std::string> calls;
};

class ScreenWidgetClickRecorder : public facetta::ApplicationScreenViewControllerDelegate {
public:
    void applicationScreenDidClick(ApplicationScreenViewController&,
                                   const ApplicationScreenButtonType& button) override {
        clicks.push_back(button);
    }
    void applicationScreenDidAppear(ApplicationScreenViewController&) override {}
    std::vector<ApplicationScreenButtonType> clicks;
};

// The screen as the storyboard makes it, shown at its size, with four stand-in panes.
class ScreenWidgetTest : public ::testing::Test {
protected:
    ScreenWidgetTest() {
        // Has to come before the first pane is opened, because the drawer's content is made by
        // this factory. It makes a new widget on each call.
        facetta::ContentRegistry::shared().add(
            std::string(facetta::kFrameworkBundleIdentifier), std::string(PaneStandIn::kTypeName),
            [](QObject*) { return std::make_unique<facetta::ControllerWidget>(); });
        facetta::Configuration::setup({facetta::Configuration::Features::killswitch});
        screen = facetta::initial<ApplicationScreenViewController>(facetta::Storyboard::applicationScreen);
        screen->setDelegate(delegate);
        screen->setAnalyticsManager(analytics);
        // The places are location, general, privacy and advanced, so panes[1] is the general pane
        // and panes[3] the advanced one in the tests below.
        screen->configureDrawer(panes[0], panes[1], panes[2], panes[3]);
    }
    ~ScreenWidgetTest() override {
        // The widget goes first, while the clock and the controller still exist; the five seconds
        // then let anything it left on the clock run out before the clock itself is destroyed.
        widget.reset();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        clock.advance(5s);
        testbed_desktop::drainUi();
        // The registry outlives the test, so the entry is taken out again for the next fixture to
        // add.
        facetta::ContentRegistry::shared().remove(std::string(facetta::kFrameworkBundleIdentifier),
                                                  std::string(PaneStandIn::kTypeName));
    }

    // Can be called again after widget.reset(): the controller stays and gets a new widget, built
    // with the direction and features of that moment.
    void show() {
        widget = facetta::loadView(screen);
        widget->show();
        testbed_desktop::drainUi();
    }
    // Needs show() first. The cast throws if the storyboard made another kind of widget.
    ApplicationScreenWidget& shown() const { return dynamic_cast<ApplicationScreenWidget&>(*widget); }
    DrawerWidget& drawer() const { return *shown().drawer(); }
    // Long enough for three chained 0.2 s steps (highlight, width, fade).
    void settle() {
        // Each 250 ms slice is longer than one 0.2 s step, and the drain after it lets the next
        // step start. Three slices cover the three steps and the fourth is spare; one single jump
        // of a second could end the first step without running those chained to it.
        for (int step = 0; step < 4; ++step) {
            clock.advance(250ms);
            testbed_desktop::drainUi();
        }
    }

    // Built before the constructor body sets the features and destroyed after the destructor body,
    // so it spans the whole change.
    facetta_testing::ConfigurationRestorer features;
    // Stands above screen and widget so that it is destroyed after them.
    platform::ScopedVirtualClock clock;
    std::shared_ptr<ScreenWidgetClickRecorder> delegate = std::make_shared<ScreenWidgetClickRecorder>();
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics =
        std::make_shared<facetta_testing::RecordingAnalytics>();
    std::vector<std::shared_ptr<PaneStandIn>> panes{
        std::make_shared<PaneStandIn>(), std::make_shared<PaneStandIn>(), std::make_shared<PaneStandIn>(),
        std::make_shared<PaneStandIn>()};
    std::shared_ptr<ApplicationScreenViewController> screen;
    std::unique_ptr<QWidget> widget;
};

TEST_F(ScreenWidgetTest, ClicksReachTheDelegateWithTheAccountButtonsPlace) {
    show();
    QTest::mouseClick(&shown().connectButton(), Qt::LeftButton);
    QTest::mouseClick(&shown().bottomPanel().supportButton(), Qt::LeftButton);
    QTest::mouseClick(&shown().accountButton(), Qt::LeftButton);
    // An ASSERT, as the lines below index into the list.
    ASSERT_EQ(delegate->clicks.size(), 3u);
    EXPECT_EQ(delegate->clicks[0].kind, ApplicationScreenButtonType::Kind::vpnButton);
    EXPECT_EQ(delegate->clicks[1].kind, ApplicationScreenButtonType::Kind::help);
    const auto& account = delegate->clicks[2];
    EXPECT_EQ(account.kind, ApplicationScreenButtonType::Kind::accountDetails);
    EXPECT_TRUE(account.windowVisible);
    // y up: the rectangle's bottom edge is the button's lower edge on screen.
    const auto& button = shown().accountButton();
    const QPoint global = button.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(account.accountButtonRect.size(), QSizeF(button.size()));
    // Worked through: on a screen 1000 high, a button 30 high whose top is 300 from the upper edge
    // has its lower edge at 1000 - 300 - 30 = 670 from the bottom.
    EXPECT_DOUBLE_EQ(account.accountButtonRect.x(), global.x());
    EXPECT_DOUBLE_EQ(account.accountButtonRect.y(),
                     facetta::PopoverController::screenFlipHeight() - global.y() - button.height());
    ASSERT_FALSE(analytics->events().empty());
    EXPECT_EQ(analytics->events().back(), facetta::CoreEvent::myAccountClicked());
}

// The connect button keeps its distance from the drawer, shut or open, in both directions; right
// to left the drawer is at the right.
TEST_F(ScreenWidgetTest, TheButtonKeepsClearOfTheDrawerAtEveryWidthAndDirection) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // Set before show(), so that the widget is laid out in this direction from the start.
        QGuiApplication::setLayoutDirection(direction);
        show();
        for (const double width : {0.0, facetta::DrawerViewController::kWidth}) {
            // Sets the width directly and not through a tab, so the geometry can be read at once
            // without running the clock.
            drawer().setContainerWidth(width);
            const QRect drawerFrame = drawer().geometry();
            const QRect buttonFrame = shown().connectButton().geometry();
            SCOPED_TRACE(std::to_string(width) + (direction == Qt::RightToLeft ? " right to left" : ""));
            EXPECT_EQ(drawerFrame.width(), DrawerWidget::kTabColumnWidth + int(width));
            if (direction == Qt::LeftToRight) {
                EXPECT_EQ(drawerFrame.left(), 0);
                // QRect::right() is the last column inside the rectangle, so 1 is added to get the
                // first one outside. A drawer 100 wide at 0 has right() 99; a button starting at
                // 213 then leaves 213 - 100 = 113, just enough.
                EXPECT_GE(buttonFrame.left() - (drawerFrame.right() + 1), 113);
            } else {
                EXPECT_EQ(drawerFrame.right(), ApplicationScreenWidget::kWidth - 1);
                EXPECT_GE(drawerFrame.left() - (buttonFrame.right() + 1), 113);
            }
            EXPECT_LE(shown().infoView().geometry().right(), ApplicationScreenWidget::kWidth - 1);
            EXPECT_GE(shown().infoView().geometry().left(), 0);
            // The breathing discs stay centred on the button.
            EXPECT_EQ(shown().buttonBackground().geometry().center(), buttonFrame.center());
        }
        // Removes this direction's widget before the next round builds its own.
        widget.reset();
    }
}

// Goes through a whole round with the clicks general, advanced (ignored), advanced, advanced
// again: open, switch, shut. Only the first and third send an event, hence the two at the end.
TEST_F(ScreenWidgetTest, TabsOpenSwitchAndCloseTheDrawerAndIgnoreClicksWhileItMoves) {
    show();
    auto& general = drawer().tab(DrawerItemIdentifier::general);
    QTest::mouseClick(&general, Qt::LeftButton);
    // The event goes at once; a second tab's click while the drawer opens is ignored.
    ASSERT_EQ(analytics->events().size(), 1u);
    EXPECT_EQ(analytics->events()[0], facetta::CoreEvent::generalClicked());
    QTest::mouseClick(&drawer().tab(DrawerItemIdentifier::advanced), Qt::LeftButton);
    settle();
    EXPECT_EQ(drawer().containerWidth(), facetta::DrawerViewController::kWidth);
    // The general pane proves that the second click wasn't queued for later: after settling, its
    // content is still the one shown.
    EXPECT_EQ(drawer().container().contentView(), drawer().loadedContent(*panes[1]));
    EXPECT_EQ(panes[1]->calls, (std::vector<std::string>{"will appear", "did appear"}));
    EXPECT_EQ(analytics->events().size(), 1u);
    // The opened content takes the keyboard focus, away from the tab.
    EXPECT_EQ(QApplication::focusWidget(), drawer().loadedContent(*panes[1]));

    QTest::mouseClick(&drawer().tab(DrawerItemIdentifier::advanced), Qt::LeftButton);
    settle();
    EXPECT_EQ(drawer().containerWidth(), facetta::DrawerViewController::kWidth);
    EXPECT_EQ(drawer().container().contentView(), drawer().loadedContent(*panes[3]));
    // The old content is hidden and kept, not deleted, so it can be shown again.
    EXPECT_TRUE(drawer().loadedContent(*panes[1])->isHidden());
    EXPECT_EQ(panes[1]->calls.back(), "did disappear");

    QTest::mouseClick(&drawer().tab(DrawerItemIdentifier::advanced), Qt::LeftButton);
    settle();
    // Shut means no width, no content and no selected item; all three have to go together.
    EXPECT_EQ(drawer().containerWidth(), 0.0);
    EXPECT_EQ(drawer().container().contentView(), nullptr);
    EXPECT_EQ(screen->drawerController()->selectedItem(), std::nullopt);
    // Closing sends nothing.
    EXPECT_EQ(analytics->events().size(), 2u);
}

// The content fades out for 0.2 s, then the next fades in for 0.2 s; the panes are loaded once.
TEST_F(ScreenWidgetTest, SwitchingFadesTheContentOutThenTheNextIn) {
    show();
    screen->select(DrawerItemIdentifier::general);
    settle();
    QWidget* general = drawer().loadedContent(*panes[1]);
    screen->select(DrawerItemIdentifier::advanced);
    testbed_desktop::drainUi();
    // The two looks lie on either side of the 200 ms fade. At 150 ms the old content is still in
    // place; at 250 ms it is hidden and the next has replaced it but is only part of the way in.
    clock.advance(150ms);
    testbed_desktop::drainUi();
    EXPECT_EQ(drawer().container().contentView(), general);
    EXPECT_FALSE(general->isHidden());
    clock.advance(100ms);
    testbed_desktop::drainUi();
    QWidget* advanced = drawer().loadedContent(*panes[3]);
    EXPECT_TRUE(general->isHidden());
    EXPECT_EQ(drawer().container().contentView(), advanced);
    EXPECT_NE(advanced->graphicsEffect(), nullptr);  // still fading in
    settle();
    // The effect must be gone once the fade ends; it serves the animation only.
    EXPECT_EQ(advanced->graphicsEffect(), nullptr);
    EXPECT_EQ(advanced->width(), int(facetta::DrawerViewController::kWidth));

    screen->select(DrawerItemIdentifier::general);
    settle();
    // The same pointer as before the switch, so coming back reused the loaded widget.
    EXPECT_EQ(drawer().loadedContent(*panes[1]), general);
}

TEST_F(ScreenWidgetTest, WithoutPrivacyFeaturesThePrivacyTabAndItsTooltipAreHidden) {
    for (const bool available : {true, false}) {
        // Set before show(), and the widget is dropped after each round, so each availability is
        // checked on a newly built drawer.
        facetta::Configuration::setup(available ? std::vector{facetta::Configuration::Features::antitracking}
                                                : std::vector<facetta::Configuration::Features>{});
        show();
        EXPECT_EQ(drawer().tab(DrawerItemIdentifier::privacy).isVisible(), available);
        // This is the tooltip's view as a whole; the box that appears under the pointer is a part
        // of it and is checked in the next test.
        EXPECT_EQ(drawer().tooltip(DrawerItemIdentifier::privacy).isVisible(), available);
        EXPECT_TRUE(drawer().tab(DrawerItemIdentifier::advanced).isVisible());
        widget.reset();
    }
}

// A tooltip shows while the pointer rests on its tab and the drawer is shut, and reaches beyond
// the drawer over the screen.
TEST_F(ScreenWidgetTest, ATabsTooltipShowsOnlyWhileTheDrawerIsShut) {
    show();
    auto& tab = drawer().tab(DrawerItemIdentifier::general);
    auto& tooltip = drawer().tooltip(DrawerItemIdentifier::general);
    // Qt clips a child widget to its parent, so a tooltip inside the narrow drawer couldn't reach
    // over the screen; it has to be a child of the screen.
    EXPECT_EQ(tooltip.parentWidget(), widget.get());
    EXPECT_GT(tooltip.geometry().right(), drawer().geometry().right());
    settle();
    QCursor::setPos(tab.mapToGlobal(tab.rect().center()));
    testbed_desktop::drainUi();
    // Hovering and showing the box are checked apart, because the tooltip can be hovered while its
    // box is hidden.
    EXPECT_TRUE(tooltip.isHovered());
    EXPECT_TRUE(tooltip.box->isVisible());

    QTest::mouseClick(&tab, Qt::LeftButton, {}, tab.rect().center());
    settle();
    // The pointer hasn't left the tab; the box is hidden only because the drawer is open.
    EXPECT_FALSE(tooltip.box->isVisible());
    QTest::mouseClick(&tab, Qt::LeftButton, {}, tab.rect().center());
    settle();
    // Shutting the drawer brings the box back without a new pointer move, so the hover has to be
    // remembered while the drawer is open.
    EXPECT_TRUE(tooltip.box->isVisible());
    // Takes the shared pointer off the window, so that later tests don't start with a hovered tab.
    QCursor::setPos(-100, -100);
}

}  // namespace
