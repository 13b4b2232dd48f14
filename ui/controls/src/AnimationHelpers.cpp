/*
 * Maps the library's animation kinds and timing curves to the platform layer's key paths and
 * timing functions, and builds, chains and groups platform animations from them. The conversions
 * are plain switches, and the way back from a platform curve to an enumerator runs the same switch
 * over the four curves, so the two directions cannot drift apart.
 */
#include "facetta/AnimationHelpers.h"

namespace facetta {

std::string_view rawValue(AnimationKind kind) {
    switch (kind) {
        case AnimationKind::scaleXY: return "transform.scale.xy";
        case AnimationKind::translationX: return "transform.translation.x";
        case AnimationKind::translationY: return "transform.translation.y";
        case AnimationKind::rotation: return "transform.rotation";
        case AnimationKind::opacity: return "opacity";
    }
    // Reached when kind holds a number that is none of the enumerators; the caller then gets an
    // empty key path.
    return {};
}

platform::Animation animation(AnimationKind kind, std::optional<double> from, double to, double duration) {
    std::optional<platform::AnimationValue> start;
    // Without from, start stays empty and is handed on that way, so no starting value is made up
    // here.
    if (from) start = *from;
    return platform::Animation::basic(std::string(rawValue(kind)), start, to, duration);
}

void chain(const platform::Animation& first, platform::Animation& next) {
    // The times are read now: with first beginning at 1.0 for 0.2, next begins at 1.2. A longer
    // chain therefore has to be linked front to back, after the durations are set.
    next.beginTime = first.beginTime + first.duration;
}

platform::Animation& with(platform::Animation& group, std::vector<platform::Animation> animations) {
    // Replaces whatever animations the group held before.
    group.animations = std::move(animations);
    return group;
}

platform::TimingFunction rawValue(MediaTimingFunction function) {
    switch (function) {
        case MediaTimingFunction::easeIn: return platform::TimingFunction::easeIn();
        case MediaTimingFunction::easeOut: return platform::TimingFunction::easeOut();
        case MediaTimingFunction::easeInEaseOut: return platform::TimingFunction::easeInEaseOut();
        case MediaTimingFunction::linear: return platform::TimingFunction::linear();
    }
    return platform::TimingFunction::linear();
}

std::optional<MediaTimingFunction> mediaTimingFunction(const platform::TimingFunction& function) {
    for (const auto each : {MediaTimingFunction::easeIn, MediaTimingFunction::easeOut,
                            MediaTimingFunction::easeInEaseOut, MediaTimingFunction::linear}) {
        if (rawValue(each) == function) return each;
    }
    return std::nullopt;
}

void setTimingFunction(std::optional<platform::TimingFunction>& target, MediaTimingFunction function) {
    target = rawValue(function);
}

}  // namespace facetta
