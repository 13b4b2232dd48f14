/*
 * Checks popovers from pure geometry up to live windows. The placement tests feed rectangles to
 * free functions and compare exact results. The manager test shows two prompts in turn and follows
 * which one is visible and what each reports through its completion callback. The controller test
 * steps a virtual clock through the animated reveal and compares the overlay's pixels with the
 * picture it uncovers, then shows the popover again without animation.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facetta/BorderlessWindow.h"
#include "facetta/LayerOverlay.h"
#include "facetta/PopoverController.h"
#include "facetta/PopoverPlacement.h"
#include "facetta/PopoversManager.h"
#include "facetta/Storyboard.h"
#include "facetta/TrayAnchor.h"
#include "facetta/WLANPopoverViewController.h"
#include "facetta/WLANPopoverWidget.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/animation/TimingFunction.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace facetta;
using namespace std::chrono_literals;

// The panel's top sits 10 below the view's lower edge: 700 - 10 - 200 = 490 for every case.
// Horizontally, leading aligns left edges (500), middle gives 550 - 150 = 400, and trailing aligns
// right edges, 600 - 300 = 300.
TEST(PopoverPlacementTests, ThePanelHangsUnderTheViewLinedUpByItsCorner) {
    const QRectF view(500, 700, 100, 30);  // y up: its bottom edge at 700
    const QSizeF panel(300, 200);
    struct Case {
        PopoverCorner corner;
        bool rightToLeft;
        double x;
        double anchor;
    };
    // Right to left swaps the results of leading and trailing and leaves middle alone. The two
    // anchors are not mirror images about 0.5, since 1/6 would mirror to 5/6 and not 2/3, so the
    // swap must exchange the cases themselves.
    const Case cases[] = {
        {PopoverCorner::leading, false, 500, 1.0 / 6},  {PopoverCorner::middle, false, 400, 0.5},
        {PopoverCorner::trailing, false, 300, 2.0 / 3}, {PopoverCorner::leading, true, 300, 2.0 / 3},
        {PopoverCorner::middle, true, 400, 0.5},        {PopoverCorner::trailing, true, 500, 1.0 / 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.corner)) + (c.rightToLeft ? " rtl" : ""));
        EXPECT_EQ(popoverOrigin(view, panel, c.corner, 10, c.rightToLeft), QPointF(c.x, 490));
        EXPECT_DOUBLE_EQ(revealAnchorX(200, 300, c.corner, c.rightToLeft), c.anchor);
    }
    const auto plan = revealAnimations(panel);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].key, "pathAnim");
    EXPECT_EQ(plan[0].animation.keyPath, "path");
    // The path runs longer than the scale, so this 0.4 s is what decides when a reveal is over.
    EXPECT_DOUBLE_EQ(plan[0].animation.duration, 0.4);
    EXPECT_EQ(plan[0].animation.timingFunction, platform::TimingFunction::easeInEaseOut());
    EXPECT_EQ(plan[1].key, "scale");
    EXPECT_EQ(plan[1].animation.keyPath, "transform.scale.xy");
    EXPECT_DOUBLE_EQ(plan[1].animation.duration, 0.3);
    EXPECT_EQ(plan[1].animation.timingFunction, platform::TimingFunction::easeIn());
}

TEST(PopoverPlacementTests, APopupGoesUnderItsAnchorOverItWithoutRoomAndStaysOnTheScreen) {
    const QRectF screen(0, 0, 1000, 800);  // y up
    const QSizeF popup(320, 125);
    struct Case {
        std::string name;
        QRectF anchor;
        QRectF placed;
    };
    // Centred on the anchor, x is 400 + 10 - 160 = 250. Under the top panel y is 780 - 125 = 655;
    // under the bottom one it would be -125, so the popup goes on top at 20. At the right edge the
    // centred 830 would end at 1150, and is pulled back to 1000 - 320 = 680.
    const Case cases[] = {
        {"a top panel: under", QRectF(400, 780, 20, 20), QRectF(250, 655, 320, 125)},
        {"a bottom panel: over", QRectF(400, 0, 20, 20), QRectF(250, 20, 320, 125)},
        {"at the right edge: kept in", QRectF(980, 780, 20, 20), QRectF(680, 655, 320, 125)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(popupPlacement(c.anchor, popup, PopoverEdge::minY, screen), c.placed);
    }
    // Without a geometry from the tray, the pointer stands in, kept on its screen.
    const QRect available(0, 30, 1000, 770);
    // These rectangles have y down. The pointer at y 10 lies above the available area, so it moves
    // to y 30 and becomes a 1 by 1 anchor. A geometry given by the tray is returned unchanged,
    // even though the one below lies outside that area.
    EXPECT_EQ(trayAnchor(QRect(), QPoint(500, 10), available), QRect(500, 30, 1, 1));
    EXPECT_EQ(trayAnchor(QRect(10, 0, 22, 22), QPoint(500, 10), available), QRect(10, 0, 22, 22));
}

// These widgets have no meta-object of their own, so findChild cannot tell them apart.
template <class Widget>
Widget* descendant(QWidget* parent) {
    if (parent == nullptr) return nullptr;
    // Searches the whole tree under the parent but not the parent itself, and returns the first
    // match.
    for (auto* child : parent->findChildren<QWidget*>()) {
        if (auto* found = dynamic_cast<Widget*>(child)) return found;
    }
    return nullptr;
}

// Gives null when there is no popup, no prompt widget in it, or a controller of another type, so
// callers can check one pointer for all three.
std::shared_ptr<WLANPopoverViewController> promptIn(QWidget* popup) {
    auto* widget = descendant<WLANPopoverWidget>(popup);
    return widget ? std::dynamic_pointer_cast<WLANPopoverViewController>(widget->controller()) : nullptr;
}

TEST(PopoversManagerTests, ANewPromptClosesTheOldOneWhichThenReportsNothing) {
    PopoversManager manager;
    std::vector<std::string> reports;
    // Makes one callback per prompt. The name is copied into it because the callback outlives this
    // call, while the reports are shared by reference; a missing rule is written as "none".
    const auto completion = [&reports](const std::string& who) {
        return [&reports, who](std::optional<std::string> rule) {
            reports.push_back(who + " " + rule.value_or("none"));
        };
    };
    manager.show(PopoversManager::WLAN{"First", completion("first")}, QRect(100, 0, 22, 22),
                 PopoverEdge::minY);
    // A QPointer turns null when its widget is deleted, so it can be examined after the manager
    // has dropped the popup.
    QPointer<QWidget> first = manager.currentPopover();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::Popup));
    EXPECT_GE(first->width(), 320);
    EXPECT_GE(first->height(), 125);
    EXPECT_GE(first->width(), first->sizeHint().width());
    EXPECT_EQ(first->height(), std::max(125, first->heightForWidth(first->width())))
        << "as tall as its texts need at its width";
    // This shared pointer keeps the first controller alive after its popup is replaced, which is
    // what allows closing it late further down.
    const auto firstPrompt = promptIn(first);
    ASSERT_NE(firstPrompt, nullptr);
    EXPECT_EQ(firstPrompt->name(), "First");

    manager.show(PopoversManager::WLAN{"Second", completion("second")}, QRect(100, 0, 22, 22),
                 PopoverEdge::minY);
    QPointer<QWidget> second = manager.currentPopover();
    // Runs pending UI events, so that a close or delete that was only queued has taken effect
    // before the checks.
    testbed_desktop::drainUi();
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_TRUE(second && second->isVisible());
    EXPECT_TRUE(reports.empty()) << "a replaced prompt reports nothing";

    // The old prompt's close handler closes its own popup, never the newer one.
    firstPrompt->close();
    EXPECT_TRUE(second && second->isVisible());
    promptIn(second)->select("Disconnect VPN");
    testbed_desktop::drainUi();
    // "first none" comes from the explicit close above, not from the replacement: the list was
    // still empty just before it. The button title "Disconnect VPN" arrives as the rule
    // "disconnect".
    EXPECT_EQ(reports, (std::vector<std::string>{"first none", "second disconnect"}));
    EXPECT_TRUE(!second || !second->isVisible());
}

TEST(PopoverControllerTests, TheRevealGrowsFromTheTopEdgeThenTheLiveContentShows) {
    // Time for the animation moves only when the test advances this clock, so the half-open state
    // can be examined without racing it.
    platform::ScopedVirtualClock clock;
    const auto popover = wrappedInPopover(provide<WLANPopoverViewController>(Storyboard::support));
    popover->show(QRectF(200, 600, 40, 20), false, true, PopoverCorner::middle, 8);
    EXPECT_EQ(popover->window(), nullptr) << "no visible window: nothing";

    popover->show(QRectF(200, 600, 40, 20), true, true, PopoverCorner::middle, 8);
    ASSERT_NE(popover->window(), nullptr);
    EXPECT_TRUE(popover->isShown());
    // Content is kept by reference and examined again after the overlay has gone and after the
    // second show.
    QWidget& content = *popover->window()->content();
    auto* overlay = descendant<LayerOverlay>(popover->window());
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(content.isVisible());
    const auto& picture = overlay->root()->sublayers().at(0);
    ASSERT_NE(picture->mask(), nullptr);
    EXPECT_EQ(picture->mask()->animationKeys(), (std::vector<std::string>{"pathAnim", "scale"}));

    // Halfway through the 0.4 s path animation.
    clock.advance(200ms);
    testbed_desktop::drainUi();
    // The overlay alone, on a clear ground, against the picture it reveals.
    const QImage half = snapshotOf(*overlay);
    // Takes its own QImage, and the size check below makes the same x and y mean the same spot in
    // both pictures.
    const QImage whole = picture->contents;
    ASSERT_EQ(half.size(), whole.size());
    int lowerPainted = 0;
    int upperShown = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            // Pixels the picture itself leaves clear say nothing about the mask, so they are
            // skipped.
            if (qAlpha(whole.pixel(x, y)) == 0) continue;
            // Below three fifths of the height every painted pixel must still be hidden. Above it
            // one visible pixel is enough, since the growing path need not cover that part fully.
            if (y > whole.height() * 3 / 5) {
                ++lowerPainted;
                EXPECT_EQ(qAlpha(half.pixel(x, y)), 0) << x << "," << y << ": outside the mask";
            } else if (qAlpha(half.pixel(x, y)) > 0) {
                ++upperShown;
            }
        }
    }
    EXPECT_GT(lowerPainted, 0) << "the picture has something low down to hide";
    EXPECT_GT(upperShown, 0) << "the mask's path shows the top of the picture";
    // Brings the total to 450 ms, past the 400 ms path, so the overlay must have given way to the
    // real content.
    clock.advance(250ms);
    testbed_desktop::drainUi();
    EXPECT_TRUE(content.isVisible());
    EXPECT_EQ(descendant<LayerOverlay>(popover->window()), nullptr);

    popover->hide();
    EXPECT_FALSE(popover->isShown());
    popover->show(QRectF(200, 600, 40, 20), true, false, PopoverCorner::leading, 8);
    EXPECT_TRUE(content.isVisible()) << "not animated: shown at once";
    EXPECT_EQ(descendant<LayerOverlay>(popover->window()), nullptr) << "and with no mask";
    popover->hide();
}

}  // namespace
