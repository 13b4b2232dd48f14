/*
 * Checks the values that layers present at chosen times. Most tests set a model value, add an
 * animation and ask for the presentation value at an offset from the start, without waiting or
 * painting. Where an animation has not begun, or has ended without a fill, the model value is
 * expected, so the models are mostly chosen to differ from the animation's end. The rest covers
 * timing curves, replicator copies and the stop on an unknown key path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/animation/Layer.h"
#include "platform/dispatch/ScopedVirtualClock.h"

namespace {

using platform::Animation;
using platform::Layer;
using platform::TimingFunction;

double opacityAt(const Layer& layer, double time) { return std::get<double>(layer.presentationValue("opacity", time)); }

TEST(TimingFunction, CurvesAtHalfTime) {
    struct Case {
        const char* name;
        TimingFunction curve;
        double expected;
    };
    // Ease-in and ease-out mirror each other, so their values add up to 1. The figures are rounded
    // to four places, hence the loose tolerance.
    const Case cases[] = {
        {.name = "easeIn", .curve = TimingFunction::easeIn(), .expected = 0.3154},
        {.name = "easeOut", .curve = TimingFunction::easeOut(), .expected = 0.6846},
        {.name = "easeInEaseOut", .curve = TimingFunction::easeInEaseOut(), .expected = 0.5},
        {.name = "default", .curve = TimingFunction::standard(), .expected = 0.8024},
        {.name = "linear", .curve = TimingFunction::linear(), .expected = 0.5},
    };
    for (const auto& each : cases) EXPECT_NEAR(each.curve.valueForProgress(0.5), each.expected, 1e-3) << each.name;
}

class Engine : public ::testing::Test {
protected:
    // Declared first because members are initialised in order: the virtual clock must be in place
    // before now_ reads the time.
    platform::ScopedVirtualClock clock_;
    std::shared_ptr<Layer> layer_ = Layer::create();
    double now_ = platform::mediaTime();
};

struct TimedValue {
    double after;
    double expected;
};

void expectOpacities(const Layer& layer, double start, std::initializer_list<TimedValue> rows, const char* name) {
    for (const auto& row : rows) EXPECT_NEAR(opacityAt(layer, start + row.after), row.expected, 1e-6) << name << " at " << row.after;
}

TEST_F(Engine, BasicTiming) {
    layer_->setValue("opacity", 0.5);
    {
        auto later = Animation::basic("opacity", 0.0, 1.0, 1);
        later.beginTime = now_ + 1;
        layer_->add(later, "later");
        // At 1.25 the animation has run for 0.25 of its 1 s and shows 0.25; the other two rows
        // show the model's 0.5.
        expectOpacities(*layer_, now_, {{0.5, 0.5}, {1.25, 0.25}, {2.5, 0.5}}, "model before it begins and after its end");
        layer_->removeAllAnimations();
    }
    {
        auto held = Animation::basic("opacity", 0.0, 1.0, 1);
        held.fillMode = Animation::FillMode::forwards;
        held.isRemovedOnCompletion = false;
        layer_->add(held, "held");
        // Two seconds past its end it still shows 1, not the model's 0.5: the fill holds the value
        // and the animation stays on the layer.
        expectOpacities(*layer_, now_, {{0.25, 0.25}, {3, 1}}, "held with a forward fill");
        layer_->removeAllAnimations();
    }
    {
        layer_->add(Animation::basic("opacity", 0.0, 1.0, 0), "default duration");
        // Both rows expect 0.5 for different reasons: 0.125 is halfway from 0 to 1, and at 0.25
        // the animation is over and the model shows.
        expectOpacities(*layer_, now_, {{0.125, 0.5}, {0.25, 0.5}}, "duration 0 lasts 0.25 s");
        layer_->removeAllAnimations();
    }
    {
        auto reversing = Animation::basic("opacity", 0.0, 1.0, 1);
        reversing.autoreverses = true;
        layer_->add(reversing, "reversing");
        // The way back takes another second, so 1.75 is three quarters of the way from 1 to 0,
        // which is 0.25. By 2.1 both ways are done.
        expectOpacities(*layer_, now_, {{0.5, 0.5}, {1.5, 0.5}, {1.75, 0.25}, {2.1, 0.5}}, "autoreverse");
        layer_->removeAllAnimations();
    }
    {
        auto twice = Animation::basic("opacity", 0.0, 1.0, 1);
        twice.repeatCount = 2;
        layer_->add(twice, "twice");
        // The second pass starts again from 0 at 1 s, so 1.25 shows 0.25; the whole ends at 2 s.
        expectOpacities(*layer_, now_, {{1.25, 0.25}, {1.75, 0.75}, {2.1, 0.5}}, "repeat count 2");
        layer_->removeAllAnimations();
    }
}

TEST_F(Engine, MissingFromAndTo) {
    layer_->setValue("opacity", 0.2);
    layer_->add(Animation::basic("opacity", std::nullopt, 1.0, 1), "no from");
    // The missing start is the model's 0.2, and halfway from there to 1 is 0.6.
    EXPECT_NEAR(opacityAt(*layer_, now_ + 0.5), 0.6, 1e-6);
    layer_->removeAllAnimations();
    layer_->add(Animation::basic("opacity", 0.0, std::nullopt, 1), "no to");
    // Changed after the animation was added, to show that a missing end follows the current model:
    // half of 0.8 is 0.4, where the earlier 0.2 would give 0.1.
    layer_->setValue("opacity", 0.8);
    EXPECT_NEAR(opacityAt(*layer_, now_ + 0.5), 0.4, 1e-6);
}

TEST_F(Engine, KeyframesAndGroups) {
    layer_->add(Animation::keyframe("transform.scale.xy", {1.0, 0.4, 1.0}, 1), "pulse");
    // Three values without key times split the second into two equal halves, so 0.25 is midway
    // from 1.0 to 0.4.
    EXPECT_NEAR(std::get<double>(layer_->presentationValue("transform.scale.xy", now_ + 0.25)), 0.7, 1e-6);
    layer_->removeAllAnimations();

    auto child = Animation::basic("opacity", 0.0, 0.6, 0.15);
    child.fillMode = Animation::FillMode::forwards;
    layer_->add(Animation::group({child}), "group");
    // The child reaches 0.6 at 0.15 and its fill holds that at 0.2, but only while the group
    // lasts: at 0.26 the group's 0.25 s are over and the model's 1 is back.
    expectOpacities(*layer_, now_, {{0.075, 0.3}, {0.2, 0.6}, {0.26, 1}}, "group of the default duration");
}

TEST_F(Engine, TransformParts) {
    layer_->add(Animation::basic("transform.rotation.z", 2 * std::numbers::pi, 0.0, 1), "spin");
    // The angle is interpolated as a number. As matrices, a full turn and no turn are equal, and
    // nothing would move.
    EXPECT_NEAR(std::get<double>(layer_->presentationValue("transform.rotation.z", now_ + 0.5)), std::numbers::pi, 1e-9);
    layer_->removeAllAnimations();

    // The title's three transforms: up 2; scaled 1.2 then moved (7, 12); up 24.
    QMatrix4x4 t1;
    t1.translate(0, 2, 0);
    QMatrix4x4 t2;
    t2.scale(1.2f, 1.2f, 1);
    // This move happens in the scaled space, so it comes out as 7 * 1.2 = 8.4 and 12 * 1.2 = 14.4.
    t2.translate(7, 12, 0);
    QMatrix4x4 t3;
    t3.translate(0, 24, 0);
    auto title = Animation::keyframe("transform", {t1, t2, t3}, 0.3);
    title.keyTimes = {0, 0.5, 1};
    title.timingFunctions = {TimingFunction::easeOut(), TimingFunction::easeInEaseOut(), TimingFunction::easeInEaseOut()};
    title.fillMode = Animation::FillMode::forwards;
    title.isRemovedOnCompletion = false;
    layer_->add(title, "title");
    struct Row {
        double after;
        platform::TransformParts parts;
    };
    // Time 0.15 is key time 0.5 of 0.3 s, exactly on the second keyframe, so the curves do not
    // affect it. Time 1 is long past the end and relies on the forward fill.
    const Row rows[] = {
        {.after = 0, .parts = {.translationX = 0, .translationY = 2}},
        {.after = 0.15, .parts = {.translationX = 8.4, .translationY = 14.4, .scaleX = 1.2, .scaleY = 1.2}},
        {.after = 1, .parts = {.translationX = 0, .translationY = 24}},
    };
    for (const auto& row : rows) {
        const auto parts = std::get<platform::TransformParts>(layer_->presentationValue("transform", now_ + row.after));
        EXPECT_NEAR(parts.translationX, row.parts.translationX, 1e-4) << row.after;
        EXPECT_NEAR(parts.translationY, row.parts.translationY, 1e-4) << row.after;
        EXPECT_NEAR(parts.scaleX, row.parts.scaleX, 1e-4) << row.after;
        EXPECT_NEAR(parts.scaleY, row.parts.scaleY, 1e-4) << row.after;
        EXPECT_NEAR(parts.rotation, 0, 1e-9) << row.after;
    }
}

TEST_F(Engine, ReplicatorCopies) {
    auto replicator = Layer::create();
    replicator->instanceCount = 3;
    replicator->instanceDelay = 0.25;
    replicator->instanceAlphaOffset = -0.25;
    QMatrix4x4 grow;
    grow.translate(2, 2, 2);  // a z part is ignored
    grow.scale(1.3f, 1.3f, 1);
    replicator->setInstanceTransform(grow);
    const auto copies = replicator->replicatorCopies();
    ASSERT_EQ(copies.size(), 3u);
    const double opacities[] = {1, 0.75, 0.5};
    // Copy i is offset i times: opacities 1, 0.75 and 0.5, and times 0, -0.25 and -0.5.
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_NEAR(1 + copies[i].opacityOffset, opacities[i], 1e-9) << i;
        EXPECT_NEAR(copies[i].timeOffset, -0.25 * static_cast<double>(i), 1e-9) << i;
    }
    // The transform builds up from copy to copy, so the third is scaled twice: 1.3 * 1.3 = 1.69.
    EXPECT_NEAR(copies[2].transform.m11(), 1.69, 1e-5);
    EXPECT_NEAR(copies[2].transform.m22(), 1.69, 1e-5);
}

TEST(EngineDeathTest, UnknownKeyPathStops) {
    // A misspelt key path ends the process with this message, both when setting a value and when
    // adding an animation.
    EXPECT_DEATH(Layer::create()->setValue("frame", 1.0), "no animatable key path");
    EXPECT_DEATH(Layer::create()->add(Animation::basic("opacityy", 0.0, 1.0, 1)), "no animatable key path");
}

}  // namespace
