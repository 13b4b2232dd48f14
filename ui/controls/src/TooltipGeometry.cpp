#include "facetta/TooltipGeometry.h"

#include <algorithm>
#include <array>

namespace facetta {
namespace {

// How far a quarter circle's control points lie from its ends, as a share of its radius.
constexpr qreal kQuarterCircle = 0.5522847498;

}  // namespace

QPainterPath roundedRectPath(const QRectF& rect, qreal radius) {
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    const qreal k = r * kQuarterCircle;
    const qreal minX = rect.left();
    const qreal maxX = rect.right();
    const qreal minY = rect.top();  // y up: the origin is the bottom
    const qreal maxY = rect.bottom();
    const std::array<QPointF, 17> points{{
        {minX + r, minY},
        {maxX - r, minY}, {maxX - r + k, minY}, {maxX, minY + r - k}, {maxX, minY + r},
        {maxX, maxY - r}, {maxX, maxY - r + k}, {maxX - r + k, maxY}, {maxX - r, maxY},
        {minX + r, maxY}, {minX + r - k, maxY}, {minX, maxY - r + k}, {minX, maxY - r},
        {minX, minY + r}, {minX, minY + r - k}, {minX + r - k, minY}, {minX + r, minY},
    }};
    // Qt drops a line to where the path already is: the elements are laid out on distinct points
    // first, then moved to theirs.
    QPainterPath path;
    path.moveTo(0, 0);
    qreal step = 1;
    for (int corner = 0; corner < 4; ++corner) {
        path.lineTo(step, 0);
        path.cubicTo(step + 1, 0, step + 2, 0, step + 3, 0);
        step += 4;
    }
    for (int i = 0; i < path.elementCount(); ++i) path.setElementPositionAt(i, points[i].x(), points[i].y());
    return path;
}

QRectF tooltipLeadingPart(const QRectF& bounds, qreal leadingShift, bool rightToLeft) {
    const qreal x = rightToLeft ? bounds.right() - leadingShift : 0;
    return {x, 0, leadingShift, bounds.height()};
}

TooltipShapes tooltipShapes(const QRectF& bounds, qreal leadingShift, bool rightToLeft) {
    const qreal radius = bounds.height() / 2;
    return {roundedRectPath(bounds, radius),
            roundedRectPath(tooltipLeadingPart(bounds, leadingShift, rightToLeft), radius)};
}

}  // namespace facetta
