/*
 * Checks that a layer host ticks only when something animates and its predicate says it is shown,
 * and that an animated value follows the clock to its target. The predicate reads a local flag,
 * and the host learns of a change through an event on the watched object or a call to reconsider.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "platform/animation/LayerHost.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using platform::Animation;
using platform::Layer;
using platform::LayerHost;

// An endless pulse in a host that cannot be seen (hidden, or scrolled out) keeps no timer running.
TEST(LayerHost, TicksOnlyWhileAnimatingAndShown) {
    platform::ScopedVirtualClock clock;
    auto root = Layer::create();
    bool shown = false;
    QObject watched;
    int repaints = 0;
    LayerHost host(root, [&] { ++repaints; }, &watched, [&] { return shown; });
    EXPECT_FALSE(host.isTicking());
    auto pulse = Animation::basic("opacity", 0.0, 1.0, 1);
    pulse.repeatCount = Animation::kForever;
    root->add(pulse, "pulse");
    EXPECT_FALSE(host.isTicking());
    shown = true;
    // The flag changes before the event is sent, so the host finds the new answer when it asks
    // while handling the event.
    QEvent show(QEvent::Show);
    QCoreApplication::sendEvent(&watched, &show);
    EXPECT_TRUE(host.isTicking());
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return repaints > 0; }));
    shown = false;
    QEvent hide(QEvent::Hide);
    QCoreApplication::sendEvent(&watched, &hide);
    EXPECT_FALSE(host.isTicking());
    shown = true;
    root->removeAllAnimations();
    // Now shown but with nothing left to animate, the opposite of the first check; neither
    // condition alone may start the ticking.
    host.reconsider();
    EXPECT_FALSE(host.isTicking());
}

TEST(AnimatedValue, DrivesTheCallbackToItsEnd) {
    platform::ScopedVirtualClock clock;
    std::vector<double> applied;
    platform::AnimatedValue width([&](double value) { applied.push_back(value); }, 10);
    bool done = false;
    width.animate(20, 0.5, platform::TimingFunction::linear(), [&] { done = true; });
    clock.advance(std::chrono::milliseconds(250));
    // Half of the 0.5 s has passed, so the value is 10 + (20 - 10) * 0.5 = 15, while the target is
    // already 20.
    EXPECT_NEAR(width.value(), 15, 1e-9);
    EXPECT_EQ(width.target(), 20);
    clock.advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return done; }));
    ASSERT_FALSE(applied.empty());
    // Compared exactly: the last value applied is the target itself, not one close to it.
    EXPECT_EQ(applied.back(), 20);
}

}  // namespace
