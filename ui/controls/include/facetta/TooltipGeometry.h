#pragma once

#include <QPainterPath>
#include <QRectF>

namespace facetta {

// A rounded rectangle, y up, always made of the same elements (a move, then a line and a curve per
// corner, lines of no length included), so that any two interpolate element by element.
QPainterPath roundedRectPath(const QRectF& rect, qreal radius);

// The drawer tooltip's leading part, y up: the icon's square at the leading edge, `leadingShift`
// wide; right to left, at the right edge.
QRectF tooltipLeadingPart(const QRectF& bounds, qreal leadingShift, bool rightToLeft);

// Its two shapes, capsules of half the bounds' height: the whole bounds, and the leading part.
struct TooltipShapes {
    QPainterPath full;
    QPainterPath collapsed;
};
TooltipShapes tooltipShapes(const QRectF& bounds, qreal leadingShift, bool rightToLeft);

}  // namespace facetta
