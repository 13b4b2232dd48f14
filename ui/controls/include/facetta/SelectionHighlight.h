#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

namespace facetta {

// The selection highlight of a row, y-up in coordinates whose origin is the row's frame origin: a
// tab over the row reaching `margin` beyond it on both sides, rounded on the leading side only
// (the right side right to left).
struct SelectionHighlight {
    QRectF rect;
    double radius = 0;
    QPainterPath path;
    // The mask's outlines: the row's own rounded outline, and the whole highlight.
    QPainterPath rowOutline;
    QPainterPath fullOutline;
};

SelectionHighlight selectionHighlight(const QRectF& rowBounds, const QSizeF& rowFrameSize, double margin, bool rightToLeft);

// Appends a line from the current point to where a circle of `radius` touches the line towards
// `corner`, then the arc to where it touches the line from `corner` to `next` (one cubic, so that
// paths of this shape interpolate element by element).
void arcToTangents(QPainterPath& path, QPointF corner, QPointF next, double radius);

}  // namespace facetta
