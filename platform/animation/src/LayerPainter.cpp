#include "platform/animation/LayerPainter.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>

#include "platform/animation/Blur.h"
#include "platform/animation/GradientStops.h"

namespace platform {
namespace {

QPainterPath roundedBounds(const LayerProperties& p) {
    QPainterPath path;
    if (p.cornerRadius > 0) {
        path.addRoundedRect(p.bounds, p.cornerRadius, p.cornerRadius);
    } else {
        path.addRect(p.bounds);
    }
    return path;
}

QPen strokePen(const LayerProperties& p, qreal length, Qt::PenCapStyle cap) {
    QPen pen(p.strokeColor, p.lineWidth);
    pen.setCapStyle(cap);
    const double start = std::clamp(p.strokeStart, 0.0, 1.0);
    const double end = std::clamp(p.strokeEnd, 0.0, 1.0);
    if ((start > 0 || end < 1) && length > 0) {
        // One dash from start to end: a gap before it, a gap longer than the path after it.
        const qreal width = p.lineWidth;
        const qreal dash = (end - start) * length / width;
        const qreal gap = length / width + 1;
        pen.setDashPattern({dash, gap});
        pen.setDashOffset(dash + gap - start * length / width);
    }
    return pen;
}

// The layer's own drawing, without shadow or sublayers.
void paintContent(QPainter& painter, const Layer& layer, const LayerProperties& p) {
    if (p.backgroundColor.alpha() > 0) painter.fillPath(roundedBounds(p), p.backgroundColor);
    if (!p.colors.empty()) {
        const QRectF b = p.bounds;
        QLinearGradient gradient(b.x() + layer.startPoint.x() * b.width(), b.y() + layer.startPoint.y() * b.height(),
                                 b.x() + layer.endPoint.x() * b.width(), b.y() + layer.endPoint.y() * b.height());
        gradient.setStops(gradientStops(p.colors, p.locations));
        painter.fillPath(roundedBounds(p), gradient);
    }
    if (!layer.contents.isNull()) {
        const QSizeF size = layer.contents.deviceIndependentSize();
        painter.save();
        painter.translate(p.bounds.center());
        painter.scale(1, -1);  // upright in a y-up layer
        painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), layer.contents);
        painter.restore();
    }
    if (!p.path.isEmpty()) {
        if (p.fillColor.alpha() > 0) painter.fillPath(p.path, p.fillColor);
        if (p.strokeColor.alpha() > 0 && p.lineWidth > 0 && p.strokeEnd > p.strokeStart) {
            painter.strokePath(p.path, strokePen(p, p.path.length(), layer.lineCap));
        }
    }
}

// The layer's own alpha, blurred (sigma = radius / 2 at the device's pixel ratio), tinted and
// offset, beneath the layer.
void paintShadow(QPainter& painter, const Layer& layer, const LayerProperties& p) {
    const QTransform world = painter.worldTransform();
    QRectF content = p.bounds.united(p.path.boundingRect());
    content.adjust(-p.lineWidth, -p.lineWidth, p.lineWidth, p.lineWidth);
    const QPointF offset = world.map(QPointF(p.shadowOffset.width(), p.shadowOffset.height())) - world.map(QPointF(0, 0));
    const qreal margin = std::ceil(1.5 * p.shadowRadius) + 2;
    const QRectF area = world.mapRect(content).adjusted(-margin, -margin, margin, margin).toAlignedRect();
    if (area.isEmpty()) return;
    // A wide blur hides detail finer than half its sigma, so wide shadows are made at half the
    // device's resolution and drawn scaled: a quarter of the pixels to paint and blur.
    const qreal deviceRatio = painter.device()->devicePixelRatioF();
    const qreal ratio = p.shadowRadius / 2 * deviceRatio >= 4 ? deviceRatio / 2 : deviceRatio;
    QImage own(QSize(static_cast<int>(std::lround(area.width() * ratio)), static_cast<int>(std::lround(area.height() * ratio))),
               QImage::Format_ARGB32_Premultiplied);
    own.setDevicePixelRatio(ratio);
    own.fill(Qt::transparent);
    {
        QPainter ownPainter(&own);
        ownPainter.setRenderHints(painter.renderHints());
        ownPainter.translate(-area.topLeft());
        ownPainter.setTransform(world, true);
        paintContent(ownPainter, layer, p);
    }
    QImage mask = own.convertToFormat(QImage::Format_Alpha8);
    blurAlpha(mask, p.shadowRadius / 2 * ratio);
    QColor color = p.shadowColor;
    color.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(p.shadowOpacity, 0.0, 1.0)));
    const QImage shadow = tintedMask(mask, color);
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area.topLeft() + offset, area.size()), shadow);
    painter.restore();
}

void paintLayer(QPainter& painter, const Layer& layer, double time, double opacityOffset);

void paintSublayers(QPainter& painter, const Layer& layer, double time) {
    std::vector<const Layer*> ordered;
    for (const auto& sublayer : layer.sublayers()) ordered.push_back(sublayer.get());
    std::ranges::stable_sort(ordered, {}, &Layer::zPosition);
    if (layer.instanceCount > 1) {
        for (const auto& copy : layer.replicatorCopies()) {
            painter.save();
            painter.setTransform(copy.transform, true);
            for (const Layer* sublayer : ordered) paintLayer(painter, *sublayer, time + copy.timeOffset, copy.opacityOffset);
            painter.restore();
        }
        return;
    }
    for (const Layer* sublayer : ordered) paintLayer(painter, *sublayer, time, 0);
}

void paintLayer(QPainter& painter, const Layer& layer, double time, double opacityOffset) {
    const LayerProperties p = layer.presentation(time);
    if (p.hidden) return;
    const double opacity = std::clamp(p.opacity + opacityOffset, 0.0, 1.0);
    if (opacity <= 0) return;
    painter.save();
    painter.setTransform(layer.transformToSuperlayer(p), true);
    painter.setOpacity(painter.opacity() * opacity);
    if (const auto& mask = layer.mask()) {
        const LayerProperties m = mask->presentation(time);
        painter.setClipPath(mask->transformToSuperlayer(m).map(m.path), Qt::IntersectClip);
    }
    if (p.shadowOpacity > 0 && p.shadowColor.alpha() > 0) paintShadow(painter, layer, p);
    paintContent(painter, layer, p);
    paintSublayers(painter, layer, time);
    painter.restore();
}

}  // namespace

void paintLayerTree(QPainter& painter, const Layer& root, double time, double hostHeight) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(QTransform(1, 0, 0, -1, 0, hostHeight), true);
    paintLayer(painter, root, time, 0);
    painter.restore();
}

}  // namespace platform
