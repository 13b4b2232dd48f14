/*
 * Fills a path with a linear gradient that spans its bounding rectangle, left to right or bottom
 * to top. With fewer than two colours nothing is drawn. Drawing does not mirror by itself; a
 * caller who wants that for right-to-left layouts draws the result of mirrorIfNeeded().
 */
#include "facetta/LinearGradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "pantrel/LocalizationAdapter.h"
#include "platform/animation/GradientStops.h"

namespace facetta {

LinearGradient LinearGradient::mirrored() const {
    LinearGradient copy = *this;
    // Red, white, blue becomes blue, white, red. The direction stays, so a vertical gradient is
    // turned upside down.
    std::ranges::reverse(copy.colors);
    return copy;
}

LinearGradient LinearGradient::mirrorIfNeeded() const {
    LinearGradient result = *this;
    pantrel::LocalizationAdapter::rightToLeftAdapt([&] { result = mirrored(); });
    return result;
}

std::optional<QGradientStops> LinearGradient::gradient() const {
    if (colors.size() < 2) return std::nullopt;
    return platform::gradientStops(colors);
}

void LinearGradient::draw(QPainter& painter, const QPainterPath& path) const {
    const auto stops = gradient();
    if (!stops) return;
    const QRectF bounds = path.boundingRect();
    QLinearGradient fill = direction == Direction::horizontal
                               ? QLinearGradient(bounds.left(), bounds.center().y(), bounds.right(), bounds.center().y())
                               : QLinearGradient(bounds.center().x(), bounds.bottom(), bounds.center().x(), bounds.top());
    fill.setStops(*stops);
    // The narrowed clip stays on the painter; drawInCurrentContex() undoes it with save and
    // restore.
    painter.setClipPath(path, Qt::IntersectClip);
    painter.fillPath(path, fill);
}

void LinearGradient::drawInCurrentContex(QPainter& painter, const QPainterPath& path) const {
    painter.save();
    draw(painter, path);
    painter.restore();
}

}  // namespace facetta
