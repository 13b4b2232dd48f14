/*
 * Calculates where popovers go and how they grow in, without keeping state. Rectangles are y-up
 * here, so QRectF::top() is the lower edge and bottom() the upper one. popupPlacement() chooses a
 * side of an anchor and keeps the result inside the available area, while popoverOrigin() hangs a
 * popover below a view. revealAnchorX() and revealAnimations() supply the values for the mask that
 * uncovers it.
 */
#include "facetta/PopoverPlacement.h"

#include <QPainterPath>

#include "pantrel/Geometry.h"
#include "platform/animation/TimingFunction.h"

namespace facetta {
namespace {

QPainterPath rectanglePath(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect);
    return path;
}

}  // namespace

QRectF popupPlacement(const QRectF& anchor, const QSizeF& size, PopoverEdge edge, const QRectF& available) {
    const double w = size.width();
    const double h = size.height();
    double x = anchor.center().x() - w / 2;
    double y = anchor.center().y() - h / 2;
    switch (edge) {
        case PopoverEdge::minY:
        case PopoverEdge::maxY: {
            const double below = anchor.top() - h;  // y-up: the rectangle's top() is its min Y
            const double above = anchor.bottom();
            const bool roomBelow = below >= available.top();
            const bool roomAbove = above + h <= available.bottom();
            if (edge == PopoverEdge::minY) {
                // The wished side gives way only when it lacks room and the opposite side has it.
                // For an anchor from y 50 to 70, height 100 and an area from 0 to 800, below would
                // be -50, so 70 above is taken.
                y = roomBelow || !roomAbove ? below : above;
            } else {
                y = roomAbove || !roomBelow ? above : below;
            }
            break;
        }
        case PopoverEdge::minX:
        case PopoverEdge::maxX: {
            const double left = anchor.left() - w;
            const double right = anchor.right();
            const bool roomLeft = left >= available.left();
            const bool roomRight = right + w <= available.right();
            if (edge == PopoverEdge::minX) {
                x = roomLeft || !roomRight ? left : right;
            } else {
                x = roomRight || !roomLeft ? right : left;
            }
            break;
        }
    }
    // When neither side has room, the wished side is kept and this shift may lay the popup over
    // its anchor.
    return pantrel::keptInside({x, y, w, h}, available);
}

QPointF popoverOrigin(const QRectF& view, const QSizeF& size, PopoverCorner corner, double margin,
                      bool rightToLeft) {
    // Negative when the popover is narrower than the view; the alignments below still hold.
    const double overhang = size.width() - view.width();
    double x = view.left();
    switch (corner) {
        case PopoverCorner::leading:
            // With a view at x 100, 50 wide, and a popover 200 wide, the overhang is 150: left
            // edges meet at 100, or right edges meet at 150 with x -50.
            x = rightToLeft ? view.left() - overhang : view.left();
            break;
        case PopoverCorner::middle:
            x = view.left() - overhang / 2;
            break;
        case PopoverCorner::trailing:
            x = rightToLeft ? view.left() : view.left() - overhang;
            break;
    }
    // The popover's upper edge ends up margin below the view: view bottom 500, height 200 and
    // margin 10 give y 290, reaching up to 490.
    return {x, view.top() - (size.height() + margin)};
}

double revealAnchorX(double overhang, double width, PopoverCorner corner, bool rightToLeft) {
    if (corner == PopoverCorner::middle) return 0.5;
    // True for leading in left-to-right and trailing in right-to-left, the same cases where
    // popoverOrigin() lines up the left edges.
    const bool alignedLeft = (corner == PopoverCorner::leading) != rightToLeft;
    return alignedLeft ? (1 - overhang / width) / 2 : 1 - overhang / (2 * width);
}

std::vector<KeyedAnimation> revealAnimations(const QSizeF& size) {
    // The path grows from a strip of no height to the full rectangle in 0.4 s, outlasting the 0.3
    // s scale by a tenth of a second.
    auto path = platform::Animation::basic("path", rectanglePath(QRectF(0, size.height(), size.width(), 0)),
                                           rectanglePath(QRectF(QPointF(0, 0), size)), 0.4);
    path.timingFunction = platform::TimingFunction::easeInEaseOut();
    auto scale = platform::Animation::basic("transform.scale.xy", 0.0, 1.0, 0.3);
    scale.timingFunction = platform::TimingFunction::easeIn();
    return {{"pathAnim", std::move(path)}, {"scale", std::move(scale)}};
}

}  // namespace facetta
