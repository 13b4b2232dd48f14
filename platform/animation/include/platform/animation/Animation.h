#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/AnimationValue.h"
#include "platform/animation/TimingFunction.h"

namespace platform {

// An animation of a layer's key path: basic (from, to), keyframe (values at key times, a curve per
// segment) or a group of others. A value: a layer keeps its own copy from when it is added.
struct Animation {
    enum class Kind { basic, keyframe, group };
    enum class FillMode { removed, forwards, backwards, both };

    static constexpr double kDefaultDuration = 0.25;
    static constexpr float kForever = std::numeric_limits<float>::infinity();

    Kind kind = Kind::basic;
    std::string keyPath;  // none for a group

    // basic: no from starts at the presentation value when added; no to follows the model.
    std::optional<AnimationValue> from;
    std::optional<AnimationValue> to;
    // keyframe: key times default to even; curves are per segment (extras ignored, missing linear).
    std::vector<AnimationValue> values;
    std::vector<double> keyTimes;
    std::vector<TimingFunction> timingFunctions;
    // group: children's begin times count from the group; its duration clips them.
    std::vector<Animation> animations;

    // 0 at top level means "when added"; any other is an absolute media time. In a group, an
    // offset from the group's start.
    double beginTime = 0;
    double duration = 0;  // 0 means 0.25 s
    float repeatCount = 0;  // 0 means once; infinity or the largest finite float, forever
    bool autoreverses = false;
    FillMode fillMode = FillMode::removed;
    bool isRemovedOnCompletion = true;
    std::optional<TimingFunction> timingFunction;  // none: linear

    static Animation basic(std::string keyPath, std::optional<AnimationValue> from, std::optional<AnimationValue> to,
                           double duration);
    static Animation keyframe(std::string keyPath, std::vector<AnimationValue> values, double duration);
    static Animation group(std::vector<Animation> animations, double duration = 0);

    double effectiveDuration() const { return duration > 0 ? duration : kDefaultDuration; }
    bool isInfinite() const;
    // The time it runs, repeats and reverses included (infinity when it runs forever).
    double activeDuration() const;
};

}  // namespace platform
