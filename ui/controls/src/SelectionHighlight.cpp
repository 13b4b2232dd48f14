/*
 * Builds the outlines for a selected row: a highlight rounded on its leading side and square on
 * the other, and two rounded rectangles to serve as the ends of a reveal. The highlight is walked
 * from one square corner around the edge, and each rounded corner is drawn by a helper that starts
 * from the path's current position, so a move or an earlier segment has to come first.
 */
#include "facetta/SelectionHighlight.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace facetta {
namespace {

constexpr double kRowOutlineRadius = 17.5;
constexpr double kFullOutlineRadius = 1;

QPointF unit(QPointF vector) {
    const double length = std::hypot(vector.x(), vector.y());
    return length > 0 ? vector / length : QPointF();
}

}  // namespace

void arcToTangents(QPainterPath& path, QPointF corner, QPointF next, double radius) {
    const QPointF start = path.currentPosition();
    const QPointF back = unit(start - corner);
    const QPointF ahead = unit(next - corner);
    // Rounding can push the product of two unit vectors just past 1, for which acos gives no
    // number.
    const double cosine = std::clamp(back.x() * ahead.x() + back.y() * ahead.y(), -1.0, 1.0);
    const double between = std::acos(cosine);  // the angle at the corner
    if (radius <= 0 || between <= 0 || between >= M_PI) {
        path.lineTo(corner);
        return;
    }
    // For a right angle and radius 10, the reach is 10 / tan(45°) = 10 and the handle 4/3 *
    // tan(22.5°) * 10, about 5.52.
    const double reach = radius / std::tan(between / 2);
    const QPointF first = corner + back * reach;
    const QPointF second = corner + ahead * reach;
    const double sweep = M_PI - between;
    const double handle = 4.0 / 3.0 * std::tan(sweep / 4) * radius;
    path.lineTo(first);
    path.cubicTo(first - back * handle, second - ahead * handle, second);
}

SelectionHighlight selectionHighlight(const QRectF& rowBounds, const QSizeF& rowFrameSize, double margin, bool rightToLeft) {
    SelectionHighlight highlight;
    // A 200 by 36 row with margin 10 gives a rect at (-10, -1) of 221 by 38, with radius 18.
    highlight.rect = QRectF(-margin, rowBounds.y() - 1, rowBounds.width() + 2 * margin + 1, rowBounds.height() + 2);
    highlight.radius = std::min(rowFrameSize.width(), rowFrameSize.height()) / 2;
    double minX = highlight.rect.left();
    double maxX = highlight.rect.right();
    double minY = highlight.rect.top();  // y-up: the bottom edge
    double maxY = highlight.rect.bottom();
    // Swapping both pairs turns the walk by half a circle: the rounded side goes to the right and
    // the winding stays the same.
    if (rightToLeft) {
        std::swap(minX, maxX);
        std::swap(minY, maxY);
    }
    QPainterPath& path = highlight.path;
    path.moveTo(maxX, maxY);
    arcToTangents(path, QPointF(minX, maxY), QPointF(minX, minY), highlight.radius);
    arcToTangents(path, QPointF(minX, minY), QPointF(maxX, minY), highlight.radius);
    path.lineTo(maxX, minY);
    path.lineTo(maxX, maxY);
    highlight.rowOutline.addRoundedRect(QRectF(QPointF(0, 0), rowBounds.size()), kRowOutlineRadius, kRowOutlineRadius);
    highlight.fullOutline.addRoundedRect(highlight.rect, kFullOutlineRadius, kFullOutlineRadius);
    return highlight;
}

}  // namespace facetta
