/*
 * Builds animations of the three kinds and works out how long one runs, repeats and reverses
 * included.
 */
#include "platform/animation/Animation.h"

#include <limits>

namespace platform {

Animation Animation::basic(std::string keyPath, std::optional<AnimationValue> from, std::optional<AnimationValue> to,
                           double duration) {
    Animation animation;
    animation.kind = Kind::basic;
    animation.keyPath = std::move(keyPath);
    animation.from = std::move(from);
    animation.to = std::move(to);
    animation.duration = duration;
    return animation;
}

Animation Animation::keyframe(std::string keyPath, std::vector<AnimationValue> values, double duration) {
    Animation animation;
    animation.kind = Kind::keyframe;
    animation.keyPath = std::move(keyPath);
    animation.values = std::move(values);
    animation.duration = duration;
    return animation;
}

// keyPath stays empty. With the default duration of 0 the group lasts 0.25 s, whatever its
// children's lengths.
Animation Animation::group(std::vector<Animation> animations, double duration) {
    Animation animation;
    animation.kind = Kind::group;
    animation.animations = std::move(animations);
    animation.duration = duration;
    return animation;
}

bool Animation::isInfinite() const {
    return repeatCount == kForever || repeatCount >= std::numeric_limits<float>::max();
}

// For example, duration 0, repeatCount 3 and autoreverses give 0.25 * 2 * 3 = 1.5 s.
double Animation::activeDuration() const {
    if (isInfinite()) return std::numeric_limits<double>::infinity();
    // Zero and negative counts mean one cycle; a fraction is kept, so 0.5 runs half a cycle.
    const double cycles = repeatCount > 0 ? static_cast<double>(repeatCount) : 1.0;
    return effectiveDuration() * (autoreverses ? 2.0 : 1.0) * cycles;
}

}  // namespace platform
