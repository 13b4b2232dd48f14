/*
 * Checks the helpers that build animations, put them in sequence, group them, name their timing
 * curves and run them in a transaction. Most checks look at plain values without a layer. The last
 * one plays an animation on a virtual clock, so that its end is reached without real waiting.
 */
#include <gtest/gtest.h>

#include "facetta/AnimationHelpers.h"
#include "platform/animation/Layer.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::AnimationKind;
using facetta::MediaTimingFunction;
using platform::Animation;

TEST(AnimationHelpers, BasicAnimationSetsExactlyItsFields) {
    const Animation made = facetta::animation(AnimationKind::opacity, std::nullopt, 1, 0.3);
    EXPECT_EQ(made.kind, Animation::Kind::basic);
    EXPECT_EQ(made.keyPath, "opacity");
    EXPECT_FALSE(made.from);
    ASSERT_TRUE(made.to);
    EXPECT_EQ(std::get<double>(*made.to), 1);
    EXPECT_EQ(made.duration, 0.3);
    // Fields the helper should leave alone are compared with a default-made animation, so the test
    // holds whatever those defaults are.
    const Animation defaults;
    EXPECT_EQ(made.beginTime, defaults.beginTime);
    EXPECT_EQ(made.fillMode, defaults.fillMode);
    EXPECT_EQ(made.isRemovedOnCompletion, defaults.isRemovedOnCompletion);
    EXPECT_EQ(made.repeatCount, defaults.repeatCount);
    EXPECT_FALSE(made.timingFunction);
    EXPECT_EQ(platform::fromRaw<AnimationKind>("transform.scale.xy"), AnimationKind::scaleXY);
    // A raw value has to match in full: the shorter key path is a prefix of a known one, yet gives
    // nothing.
    EXPECT_EQ(platform::fromRaw<AnimationKind>("transform.scale"), std::nullopt);
}

TEST(AnimationHelpers, ChainAndGroup) {
    Animation first = facetta::animation(AnimationKind::opacity, 0, 1, 0.5);
    Animation second = facetta::animation(AnimationKind::opacity, 1, 0, 0.2);
    Animation third = facetta::animation(AnimationKind::opacity, 0, 1, 0.1);
    facetta::chain(first, second);
    facetta::chain(second, third);
    EXPECT_DOUBLE_EQ(second.beginTime, 0.5);
    // Each link starts where the one before ends: 0 + 0.5 = 0.5, then 0.5 + 0.2 = 0.7. The chain
    // must therefore be built from front to back.
    EXPECT_DOUBLE_EQ(third.beginTime, 0.7);
    Animation group = Animation::group({first});
    // Works on the group passed in and returns that same object; the empty list replaces the child
    // it had.
    Animation& same = facetta::with(group, {});
    EXPECT_EQ(&same, &group);
    EXPECT_TRUE(group.animations.empty());
}

TEST(AnimationHelpers, TimingFunctionsByPoints) {
    EXPECT_EQ(facetta::mediaTimingFunction(platform::TimingFunction(0.42, 0, 0.58, 1)), MediaTimingFunction::easeInEaseOut);
    // A curve is recognised by its four control numbers, and one that matches no named curve gives
    // nothing.
    EXPECT_EQ(facetta::mediaTimingFunction(platform::TimingFunction(0.3, 0.1, 0.7, 0.9)), std::nullopt);
    EXPECT_EQ(facetta::mediaTimingFunction(platform::TimingFunction::standard()), std::nullopt);
    std::optional<platform::TimingFunction> target;
    facetta::setTimingFunction(target, MediaTimingFunction::easeOut);
    EXPECT_EQ(target, platform::TimingFunction::easeOut());
}

TEST(AnimationHelpers, WriteWithoutCompletion) {
    platform::ScopedVirtualClock clock;
    auto layer = platform::Layer::create();
    facetta::Transaction::write([&] { layer->add(facetta::animation(AnimationKind::opacity, 0, 1, 0.3), "fade"); });
    int completions = 0;
    facetta::Transaction::write([&] { layer->add(facetta::animation(AnimationKind::opacity, 0, 1, 0.3), "fade"); },
                                [&] { ++completions; });
    // Moves the clock by exactly the 0.3 s duration; the completion must have run once by the time
    // the queue is drained.
    clock.advance(std::chrono::milliseconds(300));
    testbed_desktop::drainUi();
    EXPECT_EQ(completions, 1);
}

}  // namespace
