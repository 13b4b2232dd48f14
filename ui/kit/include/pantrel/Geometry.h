#pragma once

#include <QColor>
#include <QMatrix4x4>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <utility>

#include "pantrel/Corners.h"

namespace pantrel {

// Shapes are made in y-up coordinates and turned for painting once, by `flipped`.

// A rectangle with the chosen corners rounded by radius (control points half a radius from each
// end), counter-clockwise from (minX + radius, minY); it ends on its start, with no close.
QPainterPath bezierPath(const QRectF& rect, Corners corners, qreal radius);

// y-up to y-down (or back) within a height: the transform (1, 0, 0, −1, 0, height).
QPainterPath flipped(const QPainterPath& path, qreal height);
QRectF flipped(const QRectF& rect, qreal height);
// The height whose flip maps an area (a screen's, the desktop's) onto itself.
qreal flipHeight(const QRectF& area);
// The rectangle (y up) moved the least that puts it inside the area; across an axis where it is
// longer than the area, its left or its top edge lies on the area's.
QRectF keptInside(const QRectF& rect, const QRectF& area);

// The ends, y-up, of a linear gradient at `degrees` that covers the bounds: 0° runs left to
// right through the middle, 90° bottom to top.
std::pair<QPointF, QPointF> gradientLine(const QRectF& bounds, qreal degrees);

// Transform shorthands; none changes its argument. Each new step applies before the given
// transform, as Qt's own do.
QMatrix4x4 scale(QMatrix4x4 transform, float x, float y, float z);
QMatrix4x4 translate(QMatrix4x4 transform, float x, float y, float z);
QMatrix4x4 rotate(QMatrix4x4 transform, float radians, float x, float y, float z);
// `first` then `second`.
QMatrix4x4 concat(const QMatrix4x4& first, const QMatrix4x4& second);
// The inverse; a singular transform comes back unchanged.
QMatrix4x4 invert(const QMatrix4x4& transform);

// The colour blended toward white (highlight) or black (shadow) by level in 0…1; alpha kept.
QColor highlight(const QColor& color, qreal level);
QColor shadow(const QColor& color, qreal level);

}  // namespace pantrel
