/*
 * Builds and flips shapes, fits rectangles into areas, finds gradient ends, and wraps matrix and
 * colour arithmetic in functions that return new values and share no state. Rectangles are read
 * y-up, so a QRectF's top() is the lower edge and its bottom() the upper one.
 */
#include "pantrel/Geometry.h"

#include <QTransform>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace pantrel {

// With radius 10 on a 100 by 50 rectangle at the origin, the bottom right curve leaves (90, 0),
// has controls (95, 0) and (100, 5), and ends at (100, 10). The radius is not clamped: above half
// a side, the edge between two rounded corners runs backwards.
QPainterPath bezierPath(const QRectF& rect, Corners corners, qreal radius) {
    const qreal r = radius;
    const qreal h = 0.5 * radius;
    const qreal minX = rect.left();
    const qreal maxX = rect.right();
    const qreal minY = rect.top();  // y-up: the rectangle's origin is its bottom
    const qreal maxY = rect.bottom();
    QPainterPath path;
    path.moveTo(minX + r, minY);
    if (corners.contains(Corners::bottomRight)) {
        path.lineTo(maxX - r, minY);
        path.cubicTo(maxX - h, minY, maxX, minY + h, maxX, minY + r);
    } else {
        path.lineTo(maxX, minY);
    }
    if (corners.contains(Corners::topRight)) {
        path.lineTo(maxX, maxY - r);
        path.cubicTo(maxX, maxY - h, maxX - h, maxY, maxX - r, maxY);
    } else {
        path.lineTo(maxX, maxY);
    }
    if (corners.contains(Corners::topLeft)) {
        path.lineTo(minX + r, maxY);
        path.cubicTo(minX + h, maxY, minX, maxY - h, minX, maxY - r);
    } else {
        path.lineTo(minX, maxY);
    }
    if (corners.contains(Corners::bottomLeft)) {
        path.lineTo(minX, minY + r);
        path.cubicTo(minX, minY + h, minX + h, minY, minX + r, minY);
    } else {
        path.lineTo(minX, minY);
        // The path began a radius in from this corner, so a square corner needs this last stretch
        // to reach the start.
        path.lineTo(minX + r, minY);
    }
    return path;
}

QPainterPath flipped(const QPainterPath& path, qreal height) {
    return QTransform(1, 0, 0, -1, 0, height).map(path);
}

QRectF flipped(const QRectF& rect, qreal height) {
    // The old upper edge becomes the new origin: y 10 and height 20 within 100 give 100 − 10 − 20
    // = 70.
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

// An area at y 50 with height 100 gives 200, and 200 − 50 − 100 = 50 puts it back in place.
qreal flipHeight(const QRectF& area) { return 2.0 * area.top() + area.height(); }

QRectF keptInside(const QRectF& rect, const QRectF& area) {
    // y up: the rectangle's top() is its bottom edge.
    const qreal x = std::max(area.left(), std::min(rect.left(), area.right() - rect.width()));
    // The min comes last so that the upper edge wins: a height of 120 in an area from 0 to 100
    // gives y −20, and the excess hangs out below.
    const qreal y = std::min(area.bottom() - rect.height(), std::max(rect.top(), area.top()));
    return {x, y, rect.width(), rect.height()};
}

std::pair<QPointF, QPointF> gradientLine(const QRectF& bounds, qreal degrees) {
    const qreal radians = qDegreesToRadians(degrees);
    const QPointF direction(std::cos(radians), std::sin(radians));
    // Half the length that reaches the farthest corner's projection on each side.
    const qreal half = (std::abs(bounds.width() * direction.x()) + std::abs(bounds.height() * direction.y())) / 2;
    const QPointF center = bounds.center();
    // For 100 by 50 at 90° half is 25, so the line runs from (50, 0) to (50, 50).
    return {center - direction * half, center + direction * half};
}

QMatrix4x4 scale(QMatrix4x4 transform, float x, float y, float z) {
    transform.scale(x, y, z);
    return transform;
}

QMatrix4x4 translate(QMatrix4x4 transform, float x, float y, float z) {
    transform.translate(x, y, z);
    return transform;
}

QMatrix4x4 rotate(QMatrix4x4 transform, float radians, float x, float y, float z) {
    // Qt's rotate takes degrees.
    transform.rotate(qRadiansToDegrees(radians), x, y, z);
    return transform;
}

// Qt multiplies column vectors, so the right-hand factor applies first: a move by 1, then a scale
// by 2, takes 3 to 8.
QMatrix4x4 concat(const QMatrix4x4& first, const QMatrix4x4& second) { return second * first; }

QMatrix4x4 invert(const QMatrix4x4& transform) {
    bool invertible = false;
    // For a singular matrix inverted() gives the identity, so the flag is what tells failure from
    // a real result.
    QMatrix4x4 inverse = transform.inverted(&invertible);
    return invertible ? inverse : transform;
}

namespace {

// A linear mix per channel: 0.4 toward white at level 0.5 gives 0.4 · 0.5 + 1 · 0.5 = 0.7.
QColor blended(const QColor& color, const QColor& toward, qreal level) {
    const qreal keep = 1.0 - level;
    return QColor::fromRgbF(static_cast<float>(color.redF() * keep + toward.redF() * level),
                            static_cast<float>(color.greenF() * keep + toward.greenF() * level),
                            static_cast<float>(color.blueF() * keep + toward.blueF() * level),
                            color.alphaF());
}

}  // namespace

QColor highlight(const QColor& color, qreal level) { return blended(color, Qt::white, level); }
QColor shadow(const QColor& color, qreal level) { return blended(color, Qt::black, level); }

}  // namespace pantrel
