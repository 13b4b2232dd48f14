#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/animation/Animation.h"
#include "platform/animation/TimingFunction.h"
#include "platform/animation/Transaction.h"
#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// The key paths the controls animate.
enum class AnimationKind { scaleXY, translationX, translationY, rotation, opacity };
std::string_view rawValue(AnimationKind kind);

// A basic animation of the kind's key path; nothing else set. No start value: it starts from the
// layer's presentation value when added.
platform::Animation animation(AnimationKind kind, std::optional<double> from, double to, double duration);

// The next animation begins when the first ends (its begin time plus its duration).
void chain(const platform::Animation& first, platform::Animation& next);

// The group with exactly these animations, in order.
platform::Animation& with(platform::Animation& group, std::vector<platform::Animation> animations);

// The named timing functions.
enum class MediaTimingFunction { easeIn, easeOut, easeInEaseOut, linear };
platform::TimingFunction rawValue(MediaTimingFunction function);
// The case whose function equals the given one (by its points), in case order.
std::optional<MediaTimingFunction> mediaTimingFunction(const platform::TimingFunction& function);
// Stores the case's function into the target.
void setTimingFunction(std::optional<platform::TimingFunction>& target, MediaTimingFunction function);

using platform::Transaction;

}  // namespace facetta

template <>
struct platform::RawValues<facetta::AnimationKind> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "CAAnimation.Kind";
    using K = facetta::AnimationKind;
    static constexpr std::array allCases{K::scaleXY, K::translationX, K::translationY, K::rotation, K::opacity};
};
