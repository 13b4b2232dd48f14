/*
 * Checks the highlight outline computed for a row, then the view that slides, hides and shows that
 * highlight between its child rows. The outline tests call one function with fixed numbers. The
 * view tests run on a virtual clock that moves only through the fixture's advance, which also
 * drains the UI so that completions can run. A move sets the layer's model position at once while
 * the presentation value catches up, so the tests read both.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <chrono>

#include "facetta/SelectionHighlight.h"
#include "facetta/SelectionableView.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;

TEST(SelectionHighlight, RowOfTwoHundredByThirtySix) {
    const auto highlight = facetta::selectionHighlight(QRectF(0, 0, 200, 36), QSizeF(200, 36), 8, false);
    // The far edges follow from this rectangle: −8 + 217 = 209 and −1 + 38 = 37, the point where
    // the path must start. The radius is half the row's height of 36.
    EXPECT_EQ(highlight.rect, QRectF(-8, -1, 217, 38));
    EXPECT_EQ(highlight.radius, 18);
    EXPECT_EQ(highlight.path.elementAt(0), QPointF(209, 37)) << "starts at (maxX, maxY)";
    EXPECT_EQ(highlight.path.boundingRect(), highlight.rect);
}

TEST(SelectionHighlight, RoundedOnTheLeadingSideOnly) {
    struct Case {
        bool rightToLeft;
        bool leftCornersSquare;
    };
    const Case cases[] = {{.rightToLeft = false, .leftCornersSquare = false}, {.rightToLeft = true, .leftCornersSquare = true}};
    for (const auto& c : cases) {
        const auto path = facetta::selectionHighlight(QRectF(0, 0, 200, 36), QSizeF(200, 36), 8, c.rightToLeft).path;
        // Probes just inside each corner of (−8, −1, 217, 38).
        EXPECT_EQ(path.contains(QPointF(-7.5, 36.5)), c.leftCornersSquare) << c.rightToLeft;
        // With a radius of 18 the arc's centre is (10, 17), nearly 25 away from this probe, so a
        // rounded corner leaves the probe outside the path and a square one takes it in.
        EXPECT_EQ(path.contains(QPointF(-7.5, -0.5)), c.leftCornersSquare) << c.rightToLeft;
        EXPECT_EQ(path.contains(QPointF(208.5, 36.5)), !c.leftCornersSquare) << c.rightToLeft;
        EXPECT_EQ(path.contains(QPointF(208.5, -0.5)), !c.leftCornersSquare) << c.rightToLeft;
    }
}

// The rows made with new belong to view_ as its children; stranger_ has no parent, which the
// refusal test relies on. The clock is the first member, so it exists before the view and outlives
// it.
class Selection : public ::testing::Test {
protected:
    Selection() {
        view_.resize(200, 180);
        // Layer positions count y upwards in a view 180 high: 180 − 72 − 36 = 72 here, and 180 − 0
        // − 36 = 144 for the other row.
        first_->setGeometry(0, 72, 200, 36);  // y-up origin (0, 72)
        second_->setGeometry(0, 0, 200, 36);  // y-up origin (0, 144)
    }
    void advance(std::chrono::milliseconds by) {
        // Slices of at most 10 ms with a drain after each: 25 ms runs as 10, 10 and 5.
        for (auto left = by; left > 0ms; left -= 10ms) {
            clock_.advance(std::min(left, 10ms));
            testbed_desktop::drainUi();
        }
    }
    double opacityAt(double time) { return std::get<double>(view_.shape()->presentationValue("opacity", time)); }

    platform::ScopedVirtualClock clock_;
    facetta::SelectionableView view_;
    QWidget* first_ = new QWidget(&view_);
    QWidget* second_ = new QWidget(&view_);
    QWidget stranger_;
    int completions_ = 0;
};

TEST_F(Selection, MoveSlidesToTheRow) {
    view_.move(first_, [&] { ++completions_; });
    EXPECT_EQ(view_.shape()->model().position, QPointF(0, 72));
    advance(250ms);
    view_.move(second_, [&] { ++completions_; });
    const double now = platform::mediaTime();
    const QPointF half = std::get<QPointF>(view_.shape()->presentationValue("position", now + 0.1));
    EXPECT_GT(half.y(), 72);
    EXPECT_LT(half.y(), 144);
    advance(250ms);
    EXPECT_EQ(completions_, 2);
    EXPECT_EQ(std::get<QPointF>(view_.shape()->presentationValue("position")), QPointF(0, 144));
}

TEST_F(Selection, AWidgetNotAChildChangesNothing) {
    view_.move(first_);
    advance(250ms);
    // Either completion would raise the counter, so 0 after 500 ms shows that a refused request
    // does not call back at all.
    view_.move(&stranger_, [&] { ++completions_; });
    view_.makeHidden(true, &stranger_, [&] { ++completions_; });
    advance(500ms);
    EXPECT_EQ(completions_, 0);
    EXPECT_EQ(view_.shape()->model().position, QPointF(0, 72));
    EXPECT_FALSE(view_.shape()->model().hidden);
}

TEST_F(Selection, HideThenShowElsewhereFadesInWithoutASlide) {
    view_.move(first_);
    advance(250ms);
    bool hiddenWhenDone = false;
    view_.makeHidden(true, first_, [&] { hiddenWhenDone = view_.shape()->model().hidden; });
    advance(250ms);
    EXPECT_TRUE(hiddenWhenDone) << "the completion runs after the shape was hidden";

    view_.makeHidden(false, second_);
    const double start = platform::mediaTime();
    EXPECT_EQ(std::get<QPointF>(view_.shape()->presentationValue("position")), QPointF(0, 144)) << "no slide";
    EXPECT_FALSE(view_.shape()->model().hidden);
    EXPECT_EQ(opacityAt(start), 0.0);
    EXPECT_GT(opacityAt(start + 0.1), 0.0);
    EXPECT_LT(opacityAt(start + 0.1), 1.0);
    // Read just after the end: at the end itself, clock readings far from zero can leave the
    // fraction a rounding short of 1, where the timing curve's solver answers within its tolerance.
    EXPECT_EQ(opacityAt(start + 0.21), 1.0);
    const auto highlight = facetta::selectionHighlight(QRectF(0, 0, 200, 36), QSizeF(200, 36), 8, false);
    const auto& mask = view_.shape()->mask();
    // ASSERT, since the mask is dereferenced below. Its path opens from the row's outline to the
    // full one while the opacity rises.
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(std::get<QPainterPath>(mask->presentationValue("path", start)), highlight.rowOutline);
    EXPECT_EQ(std::get<QPainterPath>(mask->presentationValue("path", start + 0.21)), highlight.fullOutline);
}

TEST_F(Selection, AMoveWhileHiddenStaysHidden) {
    view_.makeHidden(true, first_);
    advance(250ms);
    view_.move(second_);
    advance(250ms);
    // The move takes over the new row's position but does not bring the shape back.
    EXPECT_TRUE(view_.shape()->model().hidden);
    EXPECT_EQ(view_.shape()->model().position, QPointF(0, 144));
}

}  // namespace
