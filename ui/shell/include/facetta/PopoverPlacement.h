#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <string>
#include <vector>

#include "platform/animation/Animation.h"

namespace facetta {

// All in screen coordinates with y growing upward.

// The side of the anchor a popup prefers.
enum class PopoverEdge { minX, minY, maxX, maxY };

// A popup of `size` beside the anchor, centred on it: under it for the min-Y edge, over it for
// the max-Y edge, left or right of it for the x edges; on the other side when the preferred one
// has no room, and kept inside the available rectangle.
QRectF popupPlacement(const QRectF& anchor, const QSizeF& size, PopoverEdge edge, const QRectF& available);

// How a panel lines up with the view it hangs under.
enum class PopoverCorner { leading, middle, trailing };

// The panel's origin: its top edge `margin` under the view's rectangle, lined up by the corner
// (leading is the left edge left to right, the right edge right to left).
QPointF popoverOrigin(const QRectF& view, const QSizeF& size, PopoverCorner corner, double margin,
                      bool rightToLeft);

// The x of the point the reveal grows from, as a fraction of the panel's width: above the
// middle of the view. `overhang` is the panel's width less the view's.
double revealAnchorX(double overhang, double width, PopoverCorner corner, bool rightToLeft);

// The reveal's animations of the panel's mask, with their keys: the mask's path grows from the
// top edge down over 0.4 s while it scales up from nothing over 0.3 s.
struct KeyedAnimation {
    std::string key;
    platform::Animation animation;
};
std::vector<KeyedAnimation> revealAnimations(const QSizeF& size);

}  // namespace facetta
