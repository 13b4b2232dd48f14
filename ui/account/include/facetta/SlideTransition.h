#pragma once

#include <QSizeF>

#include "platform/animation/Animation.h"

namespace facetta {

// A tab container's transition options, as bits; forward and backward are left and right with a
// bit of their own, so "contains" means all of an option's bits.
enum TransitionOption : unsigned {
    transitionNone = 0,
    transitionCrossfade = 0x1,
    transitionSlideUp = 0x10,
    transitionSlideDown = 0x20,
    transitionSlideLeft = 0x40,
    transitionSlideRight = 0x80,
    transitionSlideForward = 0x140,
    transitionSlideBackward = 0x180,
};
using TransitionOptions = unsigned;

// The two pages' animations of a slide: the outgoing page shrinks, fades and slides away while the
// incoming one grows, fades in and slides into place. Values are in layer coordinates (y up), for
// pages whose layers scale about their bottom-left corner; the cross-axis move re-centres them.
struct SlideTransitionPlan {
    platform::Animation outgoing;
    platform::Animation incoming;
};

SlideTransitionPlan slideTransitionPlan(TransitionOptions options, QSizeF frameSize, QSizeF boundsSize,
                                        double scale, double duration, bool rightToLeft);

}  // namespace facetta
