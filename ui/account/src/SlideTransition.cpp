/*
 * Turns slide options, page sizes and a scale into two animation groups, one for the page that
 * leaves and one for the page that enters. Each group scales, moves and fades its page over the
 * same duration, with the easing set on the group. It is plain calculation with no stored state.
 */
#include "facetta/SlideTransition.h"

#include <string>

#include "platform/animation/TimingFunction.h"

namespace facetta {
namespace {

// An option made of several bits counts only when all of them are set.
bool containsAll(TransitionOptions options, TransitionOption option) { return (options & option) == option; }

}  // namespace

SlideTransitionPlan slideTransitionPlan(TransitionOptions options, QSizeF frameSize, QSizeF boundsSize,
                                        double scale, double duration, bool rightToLeft) {
    bool vertical = true;
    // Minus the height is the default. The tests below run in order and a later match replaces an
    // earlier one, so forward and backward win over left and right.
    double distance = -frameSize.height();
    if (containsAll(options, transitionSlideDown)) distance = frameSize.height();
    if (containsAll(options, transitionSlideLeft)) {
        vertical = false;
        distance = -frameSize.width();
    }
    if (containsAll(options, transitionSlideRight)) {
        vertical = false;
        distance = frameSize.width();
    }
    if (containsAll(options, transitionSlideForward)) {
        vertical = false;
        distance = rightToLeft ? -frameSize.width() : frameSize.width();
    }
    if (containsAll(options, transitionSlideBackward)) {
        vertical = false;
        distance = rightToLeft ? frameSize.width() : -frameSize.width();
    }
    // The page layers scale about a corner, so this shift centres the shrunken page across the
    // slide: a width of 400 and a scale of 0.8 give 0.2 * 0.5 * 400 = 40.
    const double cross = (1 - scale) * 0.5 * (vertical ? boundsSize.width() : boundsSize.height());
    const std::string mainKey = vertical ? "transform.translation.y" : "transform.translation.x";
    const std::string crossKey = vertical ? "transform.translation.x" : "transform.translation.y";
    const auto member = [duration](const std::string& keyPath, double from, double to) {
        return platform::Animation::basic(keyPath, from, to, duration);
    };
    const auto group = [duration](std::vector<platform::Animation> members) {
        auto animation = platform::Animation::group(std::move(members), duration);
        animation.timingFunction = platform::TimingFunction::easeInEaseOut();
        return animation;
    };
    // In a horizontal slide the pages move together: with a distance of 400 the outgoing one goes
    // from 0 to 400 while the incoming one goes from -400 to 0.
    SlideTransitionPlan plan{
        group({member("transform.scale.xy", 1.0, scale), member(mainKey, 0, distance),
               member(crossKey, 0, cross), member("opacity", 1.0, 0.0)}),
        group({member("transform.scale.xy", scale, 1.0), member(mainKey, vertical ? distance : -distance, 0),
               member(crossKey, cross, 0), member("opacity", 0.0, 1.0)}),
    };
    // The outgoing page stays gone until the switch takes it away.
    plan.outgoing.fillMode = platform::Animation::FillMode::forwards;
    plan.outgoing.isRemovedOnCompletion = false;
    return plan;
}

}  // namespace facetta
