/*
 * Checks hover on rows and the tooltip that slides out beside a menu item. A row's own rules are
 * tried from a table without a window; a tracker over a real list then turns pointer moves,
 * scrolling and model resets into the same calls. Those tests move the real cursor and poll until
 * the expected rows are hovered, as the events arrive in their own time. The tooltip tests combine
 * both kinds of time: the pointer is waited for, while the animations advance only with a virtual
 * clock.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "facetta/ApplicationMenuTooltipView.h"
#include "facetta/ContentRegistry.h"
#include "facetta/HoverableRowView.h"
#include "facetta/Palette.h"
#include "facetta/TooltipGeometry.h"
#include "ViewsTestContents.h"
#include "ViewsTestSupport.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using views_test::kFacetta;
using views_test::ScopedLayoutDirection;
using namespace std::chrono_literals;
using facetta::ApplicationMenuTooltipView;
using facetta::ContentRegistry;
using facetta::CustomContentView;
using facetta::HoverableRowView;

// One step on a row: its state before, the act, and the hover and number of pointer looks expected
// after. Each act is handed the row and a test for the pointer, which only the fresh look uses.
struct RowCase {
    const char* name;
    bool enabled;
    bool allowed;
    bool hoveredBefore;
    std::function<void(HoverableRowView&, const std::function<bool()>&)> act;
    bool hovered;
    int pointerLooks;  // how often the pointer was examined
};

TEST(HoverableRowView, EnabledVetoAndPointerDecideTheHover) {
    const auto enter = [](HoverableRowView& row, const std::function<bool()>&) { row.mouseEntered(); };
    const auto leave = [](HoverableRowView& row, const std::function<bool()>&) { row.mouseExited(); };
    const auto retest = [](HoverableRowView& row, const std::function<bool()>& inside) { row.updateTrackingAreas(inside); };
    const auto disable = [](HoverableRowView& row, const std::function<bool()>&) { row.setEnabled(false); };
    const RowCase cases[] = {
        {"entering an enabled row", true, true, false, enter, true, 0},
        {"entering a disabled row", false, true, false, enter, false, 0},
        {"entering against the veto", true, false, true, enter, false, 0},
        {"leaving", true, true, true, leave, false, 0},
        {"leaving a disabled row", false, true, true, leave, false, 0},
        {"disabling a hovered row", true, true, true, disable, false, 0},
        {"a fresh look, pointer inside", true, true, false, retest, true, 1},
        {"a fresh look, pointer outside", true, true, true, retest, false, 1},
        {"a fresh look against the veto leaves the pointer alone", true, false, true, retest, false, 0},
        {"a fresh look at a disabled row changes nothing", false, true, true, retest, true, 0},
    };
    for (const auto& each : cases) {
        HoverableRowView row;
        int displays = 0;
        int looks = 0;
        // Taken from the case's name: only a name containing "outside" puts the pointer outside,
        // so rewording a name can change what its case tests.
        const bool pointerInside = std::string(each.name).find("outside") == std::string::npos;
        // Enabled comes before hovered because disabling clears a hover. The other way round, the
        // disabled rows that should start hovered would not.
        row.setEnabled(each.enabled);
        row.shouldHoverHandler = [&] { return each.allowed; };
        row.setHovered(each.hoveredBefore);
        // Set only now, so that displays asked for during the preparation are not counted.
        row.needsDisplay = [&] { ++displays; };
        each.act(row, [&] {
            ++looks;
            return pointerInside;
        });
        EXPECT_EQ(row.isHovered(), each.hovered) << each.name;
        EXPECT_EQ(looks, each.pointerLooks) << each.name;
        // A change must ask for at least one display. For an unchanged row the number is left
        // open.
        if (row.isHovered() != each.hoveredBefore) {
            EXPECT_GE(displays, 1) << each.name;
        }
    }
}

// A list of 20 rows, 20 high each, shown 100 high at a known place, with a hover state per row.
class TrackedList : public ::testing::Test {
protected:
    void SetUp() override {
        // Far from the window, which covers 100 to 300 across and 100 to 200 down, so no row
        // starts out under the pointer.
        QCursor::setPos(900, 900);
        QStringList names;
        for (int i = 0; i < 20; ++i) names << QStringLiteral("row %1").arg(i);
        model.setStringList(names);
        list = new QListView(&window);
        list->setModel(&model);
        list->setUniformItemSizes(true);
        // No frame, scrolling by pixels and items of exactly 20 let the tests compute places:
        // visible row n has its middle at 20 n + 10, and a scroll value of 60 is three rows.
        list->setFrameShape(QFrame::NoFrame);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setStyleSheet(QStringLiteral("QListView::item { height: 20px; padding: 0; margin: 0; }"));
        window.setGeometry(100, 100, 200, 100);
        list->setGeometry(0, 0, 200, 100);
        // One state per row of the model. A deque does not need to move its elements when it
        // grows, so rows need not be movable and the pointers handed to the tracker stay good.
        rows.resize(20);
        // The tracker asks here for the state behind an index; a row past the last state gets
        // null.
        tracker = new facetta::RowHoverTracker(*list, [this](const QModelIndex& index) {
            return index.row() < static_cast<int>(rows.size()) ? &rows[static_cast<std::size_t>(index.row())] : nullptr;
        });
        window.show();
        window.activateWindow();
        // The tracker ignores the pointer in an inactive window, so no test may begin before
        // activation has come through.
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return window.isActiveWindow(); }));
    }

    // The global point at the middle of the row's place on screen.
    QPoint at(int visibleRow) const { return list->viewport()->mapToGlobal(QPoint(50, visibleRow * 20 + 10)); }
    std::vector<int> hovered() const {
        std::vector<int> result;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].isHovered()) result.push_back(static_cast<int>(i));
        }
        return result;
    }
    // Polls for up to 3 s and returns as soon as exactly the expected rows are hovered. An empty
    // expectation passes at once if nothing is hovered yet, so it proves something only after a
    // hover.
    bool settlesOn(std::vector<int> expected) {
        return testbed_desktop::waitForUi([&] { return hovered() == expected; }, 3s);
    }

    QWidget window;
    QStringListModel model;
    QListView* list = nullptr;
    std::deque<HoverableRowView> rows;
    facetta::RowHoverTracker* tracker = nullptr;
};

TEST_F(TrackedList, ThePointerEntersAndLeavesRows) {
    // The places computed for the pointer rest on this height, so a style that changes it should
    // end the test here and not in a puzzling hover.
    ASSERT_EQ(list->visualRect(model.index(1)).height(), 20);
    QCursor::setPos(at(1));
    EXPECT_TRUE(settlesOn({1}));
    QCursor::setPos(at(3));
    EXPECT_TRUE(settlesOn({3}));
    // The disabled row does not take the hover, but row 3 must still lose it when the pointer
    // moves on.
    rows[4].setEnabled(false);
    QCursor::setPos(at(4));
    EXPECT_TRUE(settlesOn({}));
    QCursor::setPos(900, 900);
    EXPECT_TRUE(settlesOn({}));
}

TEST_F(TrackedList, ScrollingAndResettingLookAgainUnderARestingPointer) {
    QCursor::setPos(at(2));
    ASSERT_TRUE(settlesOn({2}));
    list->verticalScrollBar()->setValue(60);  // three rows further: row 5 is under the pointer
    EXPECT_TRUE(settlesOn({5}));
    // The pointer stays where it is, so the new veto takes effect through the fresh look that the
    // reset below causes.
    rows[5].shouldHoverHandler = [] { return false; };
    model.setStringList(model.stringList());  // a reset
    EXPECT_TRUE(settlesOn({}));
}

TEST_F(TrackedList, AnInactiveWindowIgnoresThePointer) {
    QWidget other;
    other.setGeometry(400, 400, 50, 50);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return other.isActiveWindow(); }));
    QCursor::setPos(at(1));
    // Nothing is hovered to begin with, so polling for an empty result would succeed before the
    // pointer's events were handled. Draining first gives them the chance to do harm.
    testbed_desktop::drainUi();
    EXPECT_TRUE(hovered().empty());
}

TEST(TooltipGeometry, CapsulesShareTheirElementsAndTheLeadingPartFollowsTheDirection) {
    const QRectF bounds(0, 0, 150, 30);
    EXPECT_EQ(facetta::tooltipLeadingPart(bounds, 30, false), QRectF(0, 0, 30, 30));
    // From right to left the leading part is the last 30 of 150, so it starts at 120.
    EXPECT_EQ(facetta::tooltipLeadingPart(bounds, 30, true), QRectF(120, 0, 30, 30));
    const auto shapes = facetta::tooltipShapes(bounds, 30, true);
    EXPECT_EQ(shapes.full.boundingRect(), bounds);
    EXPECT_EQ(shapes.collapsed.boundingRect(), QRectF(120, 0, 30, 30));
    // With the same number and kinds of elements, one outline can be turned into the other point
    // by point. The count is asserted first because the loop indexes both paths.
    ASSERT_EQ(shapes.full.elementCount(), shapes.collapsed.elementCount());
    for (int i = 0; i < shapes.full.elementCount(); ++i) {
        EXPECT_EQ(shapes.full.elementAt(i).type, shapes.collapsed.elementAt(i).type) << i;
    }
}

// A tooltip 150 × 30 whose leading part is 30 wide: a box over it all, the text after the part.
class Tooltip : public ::testing::Test {
protected:
    void SetUp() override {
        QCursor::setPos(900, 900);
        // The registry is shared by the whole process, so the content is added before the view is
        // created and taken out again in TearDown().
        ContentRegistry::shared().add(kFacetta, "ApplicationMenuTooltipView", views_test::tooltipContent);
        window.setGeometry(100, 100, 200, 60);
        view = CustomContentView::create<ApplicationMenuTooltipView>(&window);
        view->setGeometry(10, 10, 150, 30);
    }
    void TearDown() override { ContentRegistry::shared().remove(kFacetta, "ApplicationMenuTooltipView"); }

    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        testbed_desktop::drainUi();
    }
    // Built anew on each call, because the leading part changes sides with the layout direction in
    // force at that moment.
    facetta::TooltipShapes shapes() const {
        return facetta::tooltipShapes(QRectF(0, 0, 150, 30), 30, pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded());
    }

    // Declared first and so destroyed last: the window and its view go while the clock is still
    // there.
    platform::ScopedVirtualClock clock;
    QWidget window;
    ApplicationMenuTooltipView* view = nullptr;
};

TEST_F(Tooltip, ShowAndHideEndOnTheirCapsulesWithOneCompletionAfterTheirTime) {
    window.show();
    // With the pointer elsewhere the first look hides the box. This time lets that finish before
    // the test shows anything.
    advance(300ms);
    int shown = 0;
    view->box->show();  // as the drawer does before showing
    view->showTooltip([&] { ++shown; });
    EXPECT_EQ(view->boxFillColor(), facetta::Palette::menuTooltipColor());  // at once
    // The model takes the final outline at once; only the presentation travels there from the
    // leading part.
    EXPECT_EQ(view->maskLayer()->model().path, shapes().full);
    advance(100ms);
    const qreal halfway = view->maskLayer()->presentation().path.boundingRect().width();
    EXPECT_GT(halfway, 30);
    EXPECT_LT(halfway, 150);
    // Half the opacity after 100 ms points to 200 ms for the whole. While it runs the text is seen
    // through its layer, and the field itself appears only at the end.
    EXPECT_NEAR(view->textLayer()->presentation().opacity, 0.5, 0.05);
    EXPECT_FALSE(view->tooltipField->isVisible());
    // The two looks, at 190 and 210 ms, enclose the end of the animation: the completion must come
    // neither before nor much after it.
    advance(90ms);
    EXPECT_EQ(shown, 0);
    advance(20ms);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(view->maskLayer()->presentation().path, shapes().full);
    EXPECT_TRUE(view->tooltipField->isVisible());

    int hidden = 0;
    view->hideTooltip([&] { ++hidden; });
    EXPECT_EQ(view->boxFillColor(), QColor(Qt::transparent));
    advance(300ms);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(view->maskLayer()->presentation().path, shapes().collapsed);
    EXPECT_FALSE(view->tooltipField->isVisible());
    advance(300ms);
    // Another 300 ms bring no further call, so neither animation reports its end twice.
    EXPECT_EQ(shown + hidden, 2);
}

// The fill as painted: only the shape as it presents holds it.
TEST_F(Tooltip, PaintsItsFillOnlyInsideTheShape) {
    window.show();
    advance(300ms);
    view->box->show();
    // The clock does not move between this call and the rendering, so the picture shows the very
    // first moment, when the shape covers only x from 0 to 30.
    view->showTooltip({});  // still the leading part at its start
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only the children are drawn, without the window background, which would otherwise cover the
    // transparent pixels checked below. Of the two points, 15 lies in the leading part and 100
    // only in the full shape.
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor fill = facetta::Palette::menuTooltipColor();
    EXPECT_TRUE(testbed_desktop::nearColor(testbed_desktop::pixelAt(image, 15, 15), fill))
        << testbed_desktop::rgbaText(testbed_desktop::pixelAt(image, 15, 15));
    EXPECT_EQ(testbed_desktop::pixelAt(image, 100, 15).alpha(), 0)
        << testbed_desktop::rgbaText(testbed_desktop::pixelAt(image, 100, 15));
    // Lets the show run to its end while the view and the clock still exist.
    advance(300ms);
}

TEST_F(Tooltip, ThePointerOverTheLeadingPartShowsItUnlessItMayNot) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        ScopedLayoutDirection scoped(direction);
        QCursor::setPos(900, 900);
        window.show();
        advance(300ms);
        EXPECT_FALSE(view->box->isVisible());  // hidden at the first look, the pointer being elsewhere
        // The middle of the leading part: 15 from the left, or 120 + 15 = 135 when it lies on the
        // right. Each point is the other direction's counterpart, so a part left on the wrong side
        // fails.
        const QPoint leading = direction == Qt::LeftToRight ? QPoint(15, 15) : QPoint(135, 15);
        const QPoint trailing = direction == Qt::LeftToRight ? QPoint(135, 15) : QPoint(15, 15);
        QCursor::setPos(view->mapToGlobal(trailing));
        testbed_desktop::drainUi();
        EXPECT_FALSE(view->isHovered());
        QCursor::setPos(view->mapToGlobal(leading));
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return view->isHovered(); }));
        EXPECT_TRUE(view->box->isVisible());
        advance(300ms);
        EXPECT_EQ(view->maskLayer()->presentation().path, shapes().full);
        QCursor::setPos(900, 900);
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !view->isHovered(); }));
        advance(300ms);
        EXPECT_FALSE(view->box->isVisible());

        // The hover is still noticed, but the tooltip keeps to its collapsed outline and the box
        // stays hidden.
        view->shouldShow = false;
        QCursor::setPos(view->mapToGlobal(leading));
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return view->isHovered(); }));
        advance(300ms);
        EXPECT_FALSE(view->box->isVisible());
        EXPECT_EQ(view->maskLayer()->presentation().path, shapes().collapsed);
        view->shouldShow = true;
        // Hidden so that showing the window for the next direction brings a first look again.
        window.hide();
    }
}

// The pointer back on the leading part while the hide still runs: the hide, cut short, must not
// take the box from the tooltip showing again.
TEST_F(Tooltip, ThePointerBackBeforeTheHideEndsKeepsItShown) {
    window.show();
    advance(300ms);
    const QPoint leading = view->mapToGlobal(QPoint(15, 15));
    QCursor::setPos(leading);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return view->isHovered(); }));
    advance(300ms);
    QCursor::setPos(900, 900);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !view->isHovered(); }));
    // About half of the 200 ms a hide takes, so the pointer returns while it still runs.
    advance(100ms);
    QCursor::setPos(leading);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return view->isHovered(); }));
    // Long enough for the abandoned hide to have ended as well as the new show. A late effect of
    // the hide would be seen here as a hidden box.
    advance(300ms);
    EXPECT_TRUE(view->box->isVisible());
    EXPECT_EQ(view->maskLayer()->presentation().path, shapes().full);
    QCursor::setPos(900, 900);
    window.hide();
}

}  // namespace
