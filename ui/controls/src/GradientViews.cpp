#include "facetta/GradientViews.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "facetta/Palette.h"
#include "pantrel/Geometry.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/animation/GradientStops.h"

namespace facetta {
namespace {

// Shapes come from the bounds, never from the repainted rectangle, so a partial repaint draws
// exactly what a full one draws there; the repainted rectangle only clips.
QPainter& clippedTo(QPainter& painter, const QPaintEvent* event) {
    painter.setClipRect(event->rect());
    painter.setRenderHint(QPainter::Antialiasing);
    return painter;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

GradientBox::GradientBox(QWidget* parent) : QWidget(parent) {}

void GradientBox::setTheme(const SimpleGradient& theme) {
    theme_ = theme;
    update();
}

void GradientBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    clippedTo(painter, event);
    const QRectF bounds = rect();
    const QRectF boxRect = bounds.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    const QPainterPath box = roundedRect(boxRect, cornerRadius);
    // The status dot repaints under its pulse every frame: a transparent fill is not rasterized.
    if (fillColor.alpha() > 0) painter.fillPath(box, fillColor);
    if (borderWidth > 0) painter.strokePath(box, QPen(borderColor, borderWidth));

    QColor first = theme_.startColor;
    QColor second = theme_.endColor;
    if (shouldUseRTLAdaption) pantrel::LocalizationAdapter::rightToLeftAdapt([&] { std::swap(first, second); });
    // Along the middle of the bounds: left to right, or bottom to top; padded beyond the stops.
    QLinearGradient gradient = isVertical ? QLinearGradient(bounds.center().x(), bounds.bottom(), bounds.center().x(), bounds.top())
                                          : QLinearGradient(bounds.left(), bounds.center().y(), bounds.right(), bounds.center().y());
    gradient.setSpread(QGradient::PadSpread);
    gradient.setStops(platform::gradientStops({first, second}, {startColorLocation, endColorLocation}));
    // Filling the shape is what bounds the gradient: a clip to the same shape would only thin its
    // antialiased edge a second time.
    painter.fillPath(roundedRect(bounds, cornerRadius), gradient);
}

GradientView::GradientView(QWidget* parent) : QWidget(parent) {}

void GradientView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    clippedTo(painter, event);
    const QRectF inner = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    // The angle is y-up (90° bottom to top); the line is flipped into the widget.
    const auto [startPoint, endPoint] = pantrel::gradientLine(pantrel::flipped(inner, height()), angle);
    QLinearGradient gradient(QPointF(startPoint.x(), height() - startPoint.y()),
                             QPointF(endPoint.x(), height() - endPoint.y()));
    gradient.setStops(platform::gradientStops({start, end}));
    // A small repaint inside the fill, clear of the corners and the border (a window's background
    // under a pulse's frame), is the fill itself: the same pixels without tracing the whole shape.
    const qreal edge = borderWidth / 2 + 1;
    const qreal corner = std::max(cornerRadius, edge);
    const QRectF across = inner.adjusted(corner, edge, -corner, -edge);
    const QRectF along = inner.adjusted(edge, corner, -edge, -corner);
    if (across.contains(event->rect()) || along.contains(event->rect())) {
        painter.fillRect(event->rect(), gradient);
        return;
    }
    const QPainterPath path = roundedRect(inner, cornerRadius);
    painter.fillPath(path, gradient);
    if (borderWidth > 0) painter.strokePath(path, QPen(borderColor, borderWidth));
}

SheetView::SheetView(QWidget* parent)
    : QWidget(parent), fillColor(Palette::regularBlockColor()), strokeColor(Palette::regularBorderColor()) {}

void SheetView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    clippedTo(painter, event);
    const QRectF inner = QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    // Four rounded corners; the path is made y-up and flipped once.
    const QPainterPath path =
        pantrel::flipped(pantrel::bezierPath(pantrel::flipped(inner, height()), pantrel::Corners::all, cornerRadius), height());
    painter.strokePath(path, QPen(strokeColor, lineWidth));
    // The fill covers the stroke's inner half.
    painter.fillPath(path, fillColor);
}

}  // namespace facetta
