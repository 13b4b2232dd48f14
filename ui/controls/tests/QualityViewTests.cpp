/*
 * Checks the quality indicator at three levels: the pure layout, the view, and the layers alone in
 * a host. A quality passed to setup() brings up three bars filled to its level, with a crossed-out
 * image if it asks for one; a null quality brings up three dots that start pulsing one after
 * another. Only the set in use is attached to the root layer. The starts of the later dots are
 * delayed, so much of the code here is about what they find when bars have returned or the layers
 * are gone.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <chrono>
#include <memory>

#include "facetta/QualityLayers.h"
#include "facetta/QualityLayout.h"
#include "facetta/QualityView.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using facetta::QualityFillLevel;
using facetta::QualityView;

// A quality with a fixed percentage and text, where only the level and the cross vary. The text
// "Good" is what the tool tip is compared with.
struct Quality : facetta::QualityRepresentable {
    Quality(QualityFillLevel level, bool cross) : level_(level), cross_(cross) {}
    double percentageValue() const override { return 50; }
    QString stringValue() const override { return QStringLiteral("Good"); }
    QualityFillLevel level() const override { return level_; }
    bool shouldShowCross() const override { return cross_; }
    QualityFillLevel level_;
    bool cross_;
};

TEST(QualityLayout, FortyFourByTwelveWithAnEightPointImage) {
    const auto layout = facetta::qualityLayout(QSizeF(44, 12), QSizeF(8, 8), false);
    EXPECT_EQ(layout.image, QRectF(0, 0, 8, 8));
    // The width is split into 11 units, here of 4: two each for the image and the three bars, and
    // one for each of the three gaps. So the bars start at 3, 6 and 9 units.
    const double left[] = {12, 24, 36};
    const double heights[] = {5, 8, 11};
    // The space left by three dots of 5 is shared among four gaps: (44 - 15) / 4 = 7.25, and the
    // next dot starts at 7.25 + 5 + 7.25 = 19.5.
    const double dots[] = {7.25, 19.5, 31.75};
    const auto mirrored = facetta::qualityLayout(QSizeF(44, 12), QSizeF(8, 8), true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(layout.bars[i], QRectF(left[i], 1, 8, heights[i])) << i;
        EXPECT_EQ(layout.dots[i], QRectF(dots[i], 1, 5, 5)) << i;
        // Mirroring maps x to 44 - x - width, so the shortest bar moves from 12 to 24 and the
        // tallest from 36 to 0.
        EXPECT_EQ(mirrored.bars[i], QRectF(44 - left[i] - 8, 1, 8, heights[i])) << i;
        EXPECT_EQ(mirrored.dots[i].x(), 44 - dots[i] - 5) << i;
    }
    EXPECT_EQ(mirrored.image, QRectF(36, 0, 8, 8)) << "leading is the right side";
}

// The crossed-out image is shrunk, never grown, to the two units the bars leave it, so that the
// tallest bar still lies inside the indicator, as small as the main screen's or a row's.
TEST(QualityLayout, TheImageLeavesRoomForEveryBar) {
    struct Case {
        QSizeF size;
        QSizeF image;
        QSizeF placed;
    };
    // The place is 2/11 of the width: 16 of 88, 8 of 44, about 3.27 of 18. An image of 6 by 4
    // stays as it is, and one of 16 by 8 keeps its proportions when shrunk, to about 3.64 by 1.82.
    const Case cases[] = {
        {{88, 24}, {16, 16}, {16, 16}},
        {{44, 12}, {10, 10}, {8, 8}},
        {{44, 12}, {6, 4}, {6, 4}},
        {{18, 14}, {16, 16}, {18.0 * 2 / 11, 18.0 * 2 / 11}},
        {{20, 14}, {16, 8}, {20.0 * 2 / 11, 20.0 / 11}},
    };
    for (const Case& each : cases) {
        for (const bool rightToLeft : {false, true}) {
            const auto layout = facetta::qualityLayout(each.size, each.image, rightToLeft);
            EXPECT_NEAR(layout.image.width(), each.placed.width(), 1e-9) << each.size.width();
            EXPECT_NEAR(layout.image.height(), each.placed.height(), 1e-9) << each.size.width();
            for (const QRectF& bar : layout.bars) {
                // The bars are tried in both directions because the tallest lies at the right edge
                // in one and at the left edge in the other. The tolerance is for elevenths, which
                // doubles hold only roughly.
                EXPECT_GE(bar.left(), -1e-9) << each.size.width() << " " << rightToLeft;
                EXPECT_LE(bar.right(), each.size.width() + 1e-9) << each.size.width() << " " << rightToLeft;
            }
        }
    }
}

class QualityIndicator : public ::testing::Test {
protected:
    QualityIndicator() {
        view_->qualityColor = Qt::red;
        view_->qualityBackgroundColor = Qt::blue;
        view_->resize(44, 12);
    }
    // No delayed start is left for the next test's clock.
    ~QualityIndicator() override { advance(500ms); }
    // Moves in steps of 10 ms and drains after each, so that delayed starts come one by one near
    // their own times and not all after a single jump. It touches only the clock, and so still
    // works once a test has destroyed the view.
    void advance(std::chrono::milliseconds by) {
        for (auto left = by; left > 0ms; left -= 10ms) {
            clock_.advance(std::min(left, 10ms));
            testbed_desktop::drainUi();
        }
    }
    // The colour near the leading side of bar i half-way up, from a picture of the view (the
    // tallest bar reaches past the view's edge when the image takes its place).
    QColor barColor(int bar) {
        const QImage picture = view_->grab().toImage();
        // A layer's position is where the middle of its bounds lies, so shifting the bounds by the
        // difference gives the bar's frame in the view.
        const QRectF frame = view_->bars()[bar]->model().bounds.translated(
            view_->bars()[bar]->model().position - view_->bars()[bar]->model().bounds.center());
        const double ratio = picture.devicePixelRatio();
        // Layer coordinates run upwards and picture rows downwards, hence the subtraction from the
        // height: in a view 12 high, a centre 3.5 up is read 8.5 down. Both coordinates are then
        // scaled to device pixels.
        return testbed_desktop::pixelAt(picture, static_cast<int>((frame.left() + 2) * ratio),
                                        static_cast<int>((view_->height() - frame.center().y()) * ratio));
    }

    platform::ScopedVirtualClock clock_;
    std::unique_ptr<QualityView> view_ = std::make_unique<QualityView>();
};

TEST_F(QualityIndicator, LevelsFillTheShorterBars) {
    struct Case {
        QualityFillLevel level;
        std::array<bool, 3> filled;
    };
    const Case cases[] = {
        {.level = QualityFillLevel::empty, .filled = {false, false, false}},
        {.level = QualityFillLevel::first, .filled = {true, false, false}},
        {.level = QualityFillLevel::second, .filled = {true, true, false}},
        {.level = QualityFillLevel::third, .filled = {true, true, true}},
    };
    view_->resize(88, 24);  // room for the 16-point image and all three bars
    for (const auto& c : cases) {
        // The quality lives until its three bars have been read, and a new one is set up for the
        // next level on the same view, so each pass also checks the change from the level before.
        const Quality quality(c.level, false);
        view_->setup(&quality);
        for (int bar = 0; bar < 3; ++bar) {
            const QColor painted = barColor(bar);
            EXPECT_TRUE(testbed_desktop::nearColor(painted, c.filled[bar] ? QColor(Qt::red) : QColor(Qt::blue), 10))
                << "level " << static_cast<int>(c.level) << " bar " << bar << " " << testbed_desktop::rgbaText(painted);
        }
    }
}

TEST_F(QualityIndicator, SecondSetsTheToolTipAndHidesTheCrossACrossShowsAtTheLeadingEdge) {
    const Quality second(QualityFillLevel::second, false);
    view_->setup(&second);
    EXPECT_EQ(view_->toolTip(), QStringLiteral("Good"));
    EXPECT_TRUE(view_->unavailableImage()->model().hidden);
    const Quality unreachable(QualityFillLevel::empty, true);
    view_->setup(&unreachable);
    EXPECT_FALSE(view_->unavailableImage()->model().hidden);
    const auto& image = view_->unavailableImage()->model();
    EXPECT_EQ(image.position.x() - image.bounds.width() / 2, 0) << "at the leading edge";
    EXPECT_FALSE(view_->unavailableImage()->contents.isNull());
    // Fitted to its place, whole: drawn at its own size it would spill out and be clipped.
    for (const QSize size : {QSize(44, 12), QSize(18, 14), QSize(88, 24)}) {
        // Each resize must draw the contents anew: the place is 8 wide at 44, about 3.27 at 18 and
        // 16 at 88.
        view_->resize(size);
        const auto& placed = view_->unavailableImage()->model().bounds;
        EXPECT_EQ(view_->unavailableImage()->contents.deviceIndependentSize(), placed.size()) << size.width();
    }
}

TEST_F(QualityIndicator, WithoutAQualityTheDotsPulseInAWave) {
    view_->setup(nullptr);
    EXPECT_FALSE(view_->showsBars());
    EXPECT_EQ(view_->dots()[0]->superlayer(), view_->canvas().root().get());
    EXPECT_EQ(view_->bars()[0]->superlayer(), nullptr);
    // The dots start 200 ms apart. Looking 10 ms after each start is due shows that dot in motion
    // and the next one still at rest.
    advance(10ms);
    EXPECT_NE(view_->dots()[0]->animation("pulse"), nullptr);
    EXPECT_EQ(view_->dots()[1]->animation("pulse"), nullptr);
    advance(200ms);
    EXPECT_NE(view_->dots()[1]->animation("pulse"), nullptr);
    EXPECT_EQ(view_->dots()[2]->animation("pulse"), nullptr);
    advance(200ms);
    EXPECT_NE(view_->dots()[2]->animation("pulse"), nullptr);
    // Dot 0 began at 0: at 0.6 s it is smallest.
    const double began = platform::mediaTime() - 0.41;  // within a step of 10 ms
    // Asking for the value at a given time spares moving the clock. The three advances add up to
    // 0.41 s, which leads back to the start of dot 0.
    EXPECT_NEAR(std::get<double>(view_->dots()[0]->presentationValue("transform.scale.xy", began + 0.6)), 0.65, 1e-3);
}

TEST_F(QualityIndicator, SwitchesBetweenBarsAndDotsBothWays) {
    const Quality quality(QualityFillLevel::third, false);
    view_->setup(&quality);
    view_->setup(nullptr);
    // Long enough for dot 0 to pulse while dots 1 and 2 still wait. The bars must then stop the
    // one and leave the other two without effect.
    advance(100ms);
    const Quality again(QualityFillLevel::first, false);
    view_->setup(&again);
    // 600 ms after the dots were shown, past the last start at about 400.
    advance(500ms);
    EXPECT_TRUE(view_->showsBars());
    EXPECT_EQ(view_->bars()[2]->superlayer(), view_->canvas().root().get());
    for (const auto& dot : view_->dots()) {
        EXPECT_EQ(dot->superlayer(), nullptr);
        EXPECT_EQ(dot->animation("pulse"), nullptr) << "a delayed start does nothing while bars show";
    }
    view_->setup(nullptr);
    EXPECT_FALSE(view_->showsBars());
    EXPECT_EQ(view_->bars()[0]->superlayer(), nullptr);
}

TEST_F(QualityIndicator, DestroyedBeforeTheWaveEnds) {
    QualityView other;
    other.setup(nullptr);
    view_->setup(nullptr);
    // Both waves are between the first and the second start when one view goes, so two starts are
    // still pending for each.
    advance(100ms);
    view_.reset();
    advance(500ms);  // the pending starts of the destroyed view find nothing (the sanitizers watch)
    EXPECT_NE(other.dots()[2]->animation("pulse"), nullptr) << "the other view's wave went on";
}

// A location row hosts the indicator in a layer of its own, with no quality view around it.
TEST(QualityLayersTest, AHostLayerShowsThePartsPlacedForItsSizeAndOutlivesThem) {
    platform::ScopedVirtualClock clock;
    const auto host = platform::Layer::create();
    auto layers = facetta::QualityLayers::create(host, Qt::red, Qt::blue);
    layers->resize(QSizeF(44, 12));
    const Quality unreachable(QualityFillLevel::first, true);
    layers->setup(&unreachable);
    // The image's contents are already fitted to the place, so laying out with their size gives
    // the same places again.
    const auto layout = facetta::qualityLayout(QSizeF(44, 12), layers->unavailableImage()->contents.deviceIndependentSize(), false);
    for (int bar = 0; bar < 3; ++bar) {
        EXPECT_EQ(layers->bars()[bar]->superlayer(), host.get());
        EXPECT_EQ(layers->bars()[bar]->model().position, layout.bars[bar].center()) << bar;
    }
    // Both stops at one end leave the bar in a single colour without a blend: {1, 1} for a filled
    // bar, {0, 0} for an empty one. The level fills bars even though the cross shows.
    EXPECT_EQ(layers->bars()[0]->model().locations, (std::vector<double>{1, 1}));
    EXPECT_EQ(layers->bars()[1]->model().locations, (std::vector<double>{0, 0}));
    EXPECT_FALSE(layers->unavailableImage()->model().hidden);

    layers->setup(nullptr);
    EXPECT_EQ(layers->dots()[2]->superlayer(), host.get());
    EXPECT_EQ(layers->bars()[0]->superlayer(), nullptr);
    // Copied out before the reset, so that the dot can still be asked after its owner is gone. Dot
    // 2 is the last to start, and the 500 ms below go past its time.
    const auto dot = layers->dots()[2];
    layers.reset();  // the row goes away while its wave is pending
    for (int step = 0; step < 50; ++step) {
        clock.advance(10ms);
        testbed_desktop::drainUi();
    }
    EXPECT_EQ(dot->animation("pulse"), nullptr) << "a pending start finds its layers gone and does nothing";
}

}  // namespace
