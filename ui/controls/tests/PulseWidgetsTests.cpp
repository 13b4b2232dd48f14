/*
 * Checks three animated widgets by their layer models and the animations attached to them: rings
 * that follow another view, breathing discs and a spinner of eight dots. Geometry is read after a
 * drain of the UI, because moves, resizes and the first update arrive as events. Where timing
 * matters a virtual clock is created before the widget, so that begin times and cycle ends can be
 * compared with exact numbers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "facetta/PulseAnimator.h"
#include "facetta/RoundedPulsView.h"
#include "facetta/Spinner.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using State = facetta::PulseLayerContainer::AnimationState;

TEST(PulseAnimator, DelayFollowsCountAndDurationOpacityRunsBothWays) {
    facetta::PulseAnimator animator;
    animator.setPulseCount(3);
    EXPECT_NEAR(animator.animationLayer()->instanceDelay, 0.1, 1e-12);
    animator.setAnimationDuration(0.6);
    // The duration is shared out among the pulses: 0.6 over 3 gives 0.2. Setting the duration must
    // therefore renew the delay, not only setting the count.
    EXPECT_NEAR(animator.animationLayer()->instanceDelay, 0.2, 1e-12);

    animator.isVanishing = false;
    const auto group = animator.pulseAnimation();
    ASSERT_EQ(group.animations.size(), 2u);
    EXPECT_EQ(group.animations[0].keyPath, "transform.scale.xy");
    // With vanishing off the opacity only climbs: 0 at the start, 0.4 after a fifth of the cycle
    // and 0.8 at its end.
    const auto& fade = group.animations[1];
    ASSERT_EQ(fade.values.size(), 3u);
    EXPECT_EQ(std::get<double>(fade.values[0]), 0.0);
    EXPECT_NEAR(std::get<double>(fade.values[1]), 0.4, 1e-12);
    EXPECT_NEAR(std::get<double>(fade.values[2]), 0.8, 1e-12);
    EXPECT_EQ(fade.keyTimes, (std::vector<double>{0, 0.2, 1}));
    EXPECT_TRUE(group.isInfinite());
}

TEST(PulseAnimator, RingsFollowTheViewInAnOverlayBesideIt) {
    facetta::PulseAnimator animator;
    animator.layoutPulse();  // no view: nothing
    EXPECT_EQ(animator.pulse()->model().bounds, QRectF());
    EXPECT_EQ(animator.overlay(), nullptr);

    QWidget parent;
    parent.resize(200, 200);
    // The parent owns the view and the overlay. It is declared after the animator and so goes
    // first, which means the animator has to outlive both widgets.
    auto* view = new QWidget(&parent);
    view->setGeometry(50, 60, 40, 20);
    parent.show();  // moves and resizes reach a shown view only
    testbed_desktop::drainUi();
    animator.setPulseView(view);
    EXPECT_EQ(animator.pulse()->model().bounds, QRectF(0, 0, 40, 40)) << "a circle as wide as the view";
    EXPECT_EQ(animator.pulse()->model().cornerRadius, 20);
    ASSERT_NE(animator.overlay(), nullptr);
    EXPECT_EQ(animator.overlay()->parentWidget(), &parent);
    // Compared as QRectF because QRect::center() rounds to whole pixels. The view's centre is (70,
    // 70) here and (30, 20) after the move.
    EXPECT_EQ(QRectF(animator.overlay()->geometry()).center(), QRectF(view->geometry()).center());
    EXPECT_EQ(animator.overlay()->width(), 80) << "room for the largest ring";
    EXPECT_TRUE(animator.overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    view->move(10, 10);
    testbed_desktop::drainUi();
    EXPECT_EQ(QRectF(animator.overlay()->geometry()).center(), QRectF(view->geometry()).center());
    animator.start();
    EXPECT_NE(animator.pulse()->animation("pulse"), nullptr);
    animator.stop();
    EXPECT_TRUE(animator.pulse()->animationKeys().empty());
}

TEST(RoundedPulsView, DiscsMadeAtTheFirstUpdateAStopBeforeKeepsThemStill) {
    platform::ScopedVirtualClock clock;
    facetta::RoundedPulsView view;
    view.resize(100, 100);
    view.animate();
    EXPECT_TRUE(view.isAnimating());
    int stops = 0;
    // animate() has so far only noted the wish, as the discs are not made yet. There is no cycle
    // to wait for, so the completion runs at once and the wish is dropped.
    view.stop([&] { ++stops; });
    EXPECT_EQ(stops, 1) << "nothing breathes yet";
    EXPECT_FALSE(view.isAnimating());
    view.show();
    testbed_desktop::drainUi();
    view.hide();
    ASSERT_NE(view.pulse(), nullptr);
    EXPECT_EQ(view.pulse()->state(), State::stopped);
    EXPECT_NEAR(view.pulse()->circle()->model().bounds.width(), 100 - 2 * 20.5128, 1e-3);
}

TEST(RoundedPulsView, AnimateBeforeTheFirstUpdateStartsWithTheDiscsAndStopGoesThroughTheCycle) {
    platform::ScopedVirtualClock clock;
    facetta::RoundedPulsView view;
    view.resize(100, 100);
    view.animate();
    view.show();
    testbed_desktop::drainUi();
    view.hide();
    ASSERT_NE(view.pulse(), nullptr);
    EXPECT_EQ(view.pulse()->state(), State::running);
    int stops = 0;
    // Unlike a stop before the first update, this one meets a running cycle: both completions
    // wait, and the view counts as animating until it ends.
    view.stop([&] { ++stops; });
    view.stop([&] { ++stops; });
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(view.isAnimating());
    // 200 steps of 10 ms make 2 s, just past the cycle of 1.925 s.
    for (int step = 0; step < 200; ++step) {
        clock.advance(10ms);
        testbed_desktop::drainUi();
    }
    EXPECT_EQ(stops, 2) << "each completion once, when the cycle of 1.925 s ended";
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.pulse()->state(), State::stopped);
}

TEST(Spinner, EightDotsOnACircleBeginningInTurn) {
    const auto dots = facetta::spinnerDots(QSizeF(32, 32), QSizeF(32, 32));
    ASSERT_EQ(dots.size(), 8u);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        EXPECT_EQ(dots[i].frame.size(), QSizeF(8, 8));
        const QPointF centre = dots[i].frame.center() - QPointF(16, 16);
        // The centres lie on a radius of 12, half of 32 less half a dot of 8, so the dots touch
        // the box from inside without crossing it.
        EXPECT_NEAR(std::hypot(centre.x(), centre.y()), 12, 1e-9) << i;
        EXPECT_NEAR(dots[i].beginOffset, 0.12 * static_cast<double>(i), 1e-12);
    }
    EXPECT_NEAR(dots[0].frame.center().x(), 28, 1e-9) << "dot 0 at angle 0";
    EXPECT_NEAR(dots[0].frame.center().y(), 16, 1e-9);
    EXPECT_NEAR(dots[2].frame.center().x(), 16, 1e-9);
    EXPECT_NEAR(dots[2].frame.center().y(), 28, 1e-9) << "dot 2 on top, y up";
}

TEST(Spinner, StartStopAndFollowingTheSize) {
    platform::ScopedVirtualClock clock;
    facetta::Spinner spinner;
    spinner.resize(32, 32);
    spinner.stopAnimating();  // no dots: only the flag
    EXPECT_FALSE(spinner.isAnimating());
    EXPECT_TRUE(spinner.canvas().root()->sublayers().empty());
    spinner.startAnimating();
    ASSERT_EQ(spinner.canvas().root()->sublayers().size(), 8u);
    const auto* group = spinner.canvas().root()->sublayers()[7]->animation("animation");
    ASSERT_NE(group, nullptr);
    // Dot 7 begins 7 times 0.12 after the start. The difference is exact because the virtual clock
    // has not moved since startAnimating().
    EXPECT_NEAR(group->beginTime - platform::mediaTime(), 0.84, 1e-9);
    EXPECT_FALSE(group->isRemovedOnCompletion);
    spinner.show();  // a resize reaches a shown view only
    // The resize replaces the dots, so the group read above must not be used from here on.
    spinner.resize(64, 64);
    testbed_desktop::drainUi();
    spinner.hide();
    ASSERT_EQ(spinner.canvas().root()->sublayers().size(), 8u) << "rebuilt, not added to";
    // The dots' circle keeps 2 from every edge: 60 wide.
    EXPECT_EQ(spinner.canvas().root()->sublayers()[0]->model().bounds.width(), 68.0 / 5);
    for (const auto& dot : spinner.canvas().root()->sublayers()) {
        const auto& model = dot->model();
        const QRectF frame(model.position - QPointF(model.bounds.width() / 2, model.bounds.height() / 2),
                           model.bounds.size());
        // The circle reaches from 2 to 62 on each axis; the box from 1.5 to 62.5 leaves half a
        // unit for rounding.
        EXPECT_TRUE(QRectF(1.5, 1.5, 61, 61).contains(frame)) << "a dot touches the box";
    }
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.canvas().root()->sublayers().empty());

    facetta::Spinner onShow;
    onShow.resize(32, 32);
    onShow.shouldSpinOnShow = true;
    onShow.show();
    testbed_desktop::drainUi();
    onShow.hide();
    // Asked after hide(), so this also shows that hiding does not end the spinning.
    EXPECT_TRUE(onShow.isAnimating());
    EXPECT_EQ(onShow.canvas().root()->sublayers().size(), 8u);
}

}  // namespace
