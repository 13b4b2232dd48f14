#include "platform/animation/LayerPainter.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>

#include "platform/animation/Blur.h"
#include "platform/animation/GradientStops.h"
#include "platform/animation/ShadowCache.h"

namespace platform {
namespace {

QPainterPath roundedBounds(const LayerDrawing& p) {
    QPainterPath path;
    if (p.cornerRadius > 0) {
        path.addRoundedRect(p.bounds, p.cornerRadius, p.cornerRadius);
    } else {
        path.addRect(p.bounds);
    }
    return path;
}

QPen strokePen(const LayerDrawing& p, qreal length) {
    QPen pen(p.strokeColor, p.lineWidth);
    pen.setCapStyle(p.lineCap);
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

LayerDrawing drawingOf(const Layer& layer, const LayerProperties& p) {
    return {.bounds = p.bounds,
            .cornerRadius = p.cornerRadius,
            .backgroundColor = p.backgroundColor,
            .colors = p.colors,
            .locations = p.locations,
            .startPoint = layer.startPoint,
            .endPoint = layer.endPoint,
            .contents = layer.contents,
            .path = p.path,
            .fillColor = p.fillColor,
            .strokeColor = p.strokeColor,
            .lineWidth = p.lineWidth,
            .strokeStart = p.strokeStart,
            .strokeEnd = p.strokeEnd,
            .lineCap = layer.lineCap};
}

// The layer's own drawing, without shadow or sublayers. It reads nothing but `d`: shadows made
// from it are cached by it.
void paintContent(QPainter& painter, const LayerDrawing& d) {
    if (d.backgroundColor.alpha() > 0) painter.fillPath(roundedBounds(d), d.backgroundColor);
    if (!d.colors.empty()) {
        const QRectF b = d.bounds;
        QLinearGradient gradient(b.x() + d.startPoint.x() * b.width(), b.y() + d.startPoint.y() * b.height(),
                                 b.x() + d.endPoint.x() * b.width(), b.y() + d.endPoint.y() * b.height());
        gradient.setStops(gradientStops(d.colors, d.locations));
        painter.fillPath(roundedBounds(d), gradient);
    }
    if (!d.contents.isNull()) {
        const QSizeF size = d.contents.deviceIndependentSize();
        painter.save();
        painter.translate(d.bounds.center());
        painter.scale(1, -1);  // upright in a y-up layer
        painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), d.contents);
        painter.restore();
    }
    if (!d.path.isEmpty()) {
        if (d.fillColor.alpha() > 0) painter.fillPath(d.path, d.fillColor);
        if (d.strokeColor.alpha() > 0 && d.lineWidth > 0 && d.strokeEnd > d.strokeStart) {
            painter.strokePath(d.path, strokePen(d, d.path.length()));
        }
    }
}

// What the layer's own drawing covers in its coordinates, strokes included (contents aside).
QRectF contentArea(const LayerDrawing& d) {
    return d.bounds.united(d.path.boundingRect())
        .adjusted(-d.lineWidth, -d.lineWidth, d.lineWidth, d.lineWidth);
}

qreal shadowMargin(const LayerProperties& p) { return std::ceil(1.5 * p.shadowRadius) + 2; }

bool hasShadow(const LayerProperties& p) { return p.shadowOpacity > 0 && p.shadowColor.alpha() > 0; }

// The shadow's offset in device coordinates: a vector, so the world's translation drops out.
QPointF shadowOffset(const QTransform& world, const LayerProperties& p) {
    return world.map(QPointF(p.shadowOffset.width(), p.shadowOffset.height())) - world.map(QPointF(0, 0));
}

// Whether the layer's own drawing or its shadow can touch `visible` (device coordinates). A
// small repaint, such as a pulse's frame beside a large layer, then skips painting it whole.
bool reaches(const QPainter& painter, const LayerDrawing& d, const LayerProperties& p,
             const QRectF& visible) {
    const QTransform& world = painter.worldTransform();
    QRectF own = contentArea(d);
    if (!d.contents.isNull()) {
        const QSizeF size = d.contents.deviceIndependentSize();
        own = own.united(QRectF(d.bounds.center() - QPointF(size.width(), size.height()) / 2, size));
    }
    QRectF area = world.mapRect(own);
    if (hasShadow(p)) {
        const qreal margin = shadowMargin(p);
        area = area.united(area.adjusted(-margin, -margin, margin, margin).translated(shadowOffset(world, p)));
    }
    // Antialiased edges and a smoothly scaled half-resolution shadow spill a pixel or so.
    return area.adjusted(-2, -2, 2, 2).intersects(visible);
}

QImage makeShadow(const ShadowKey& key) {
    QImage own(key.pixels, QImage::Format_ARGB32_Premultiplied);
    own.setDevicePixelRatio(key.ratio);
    own.fill(Qt::transparent);
    {
        QPainter ownPainter(&own);
        ownPainter.setRenderHints(key.hints);
        ownPainter.setTransform(key.placement);
        paintContent(ownPainter, key.drawing);
    }
    QImage mask = own.convertToFormat(QImage::Format_Alpha8);
    blurAlpha(mask, key.radius / 2 * key.ratio);
    return tintedMask(mask, key.color);
}

// The layer's own alpha, blurred (sigma = radius / 2 at the device's pixel ratio), tinted and
// offset, beneath the layer. The image is made again only when something it is made from changes;
// a `passing` one (its layer or one above it reshapes) is not kept, as the next frame's differs.
void paintShadow(QPainter& painter, const LayerDrawing& drawing, const LayerProperties& p,
                 ShadowCache::Use use) {
    const QTransform world = painter.worldTransform();
    const QPointF offset = shadowOffset(world, p);
    const qreal margin = shadowMargin(p);
    const QRectF area =
        world.mapRect(contentArea(drawing)).adjusted(-margin, -margin, margin, margin).toAlignedRect();
    if (area.isEmpty()) return;
    // A wide blur hides detail finer than half its sigma, so wide shadows are made at half the
    // device's resolution and drawn scaled: a quarter of the pixels to paint and blur.
    const qreal deviceRatio = painter.device()->devicePixelRatioF();
    const qreal ratio = p.shadowRadius / 2 * deviceRatio >= 4 ? deviceRatio / 2 : deviceRatio;
    QColor color = p.shadowColor;
    color.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(p.shadowOpacity, 0.0, 1.0)));
    const ShadowKey key{.pixels = QSize(static_cast<int>(std::lround(area.width() * ratio)),
                                        static_cast<int>(std::lround(area.height() * ratio))),
                        .ratio = ratio,
                        .radius = p.shadowRadius,
                        .color = color,
                        .hints = painter.renderHints(),
                        .placement = world * QTransform::fromTranslate(-area.left(), -area.top()),
                        .drawing = drawing};
    const QImage shadow = ShadowCache::shared().image(key, [&] { return makeShadow(key); }, use);
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area.topLeft() + offset, area.size()), shadow);
    painter.restore();
}

// `visible`: the painter's clip in device coordinates, empty when it has none; `reshaping`: a layer
// above this one reshapes at `time`.
void paintLayer(QPainter& painter, const Layer& layer, double time, double opacityOffset, bool reshaping,
                const QRectF& visible);

void paintSublayers(QPainter& painter, const Layer& layer, double time, bool reshaping,
                    const QRectF& visible) {
    std::vector<const Layer*> ordered;
    for (const auto& sublayer : layer.sublayers()) ordered.push_back(sublayer.get());
    std::ranges::stable_sort(ordered, {}, &Layer::zPosition);
    if (layer.instanceCount > 1) {
        for (const auto& copy : layer.replicatorCopies()) {
            painter.save();
            painter.setTransform(copy.transform, true);
            for (const Layer* sublayer : ordered) {
                paintLayer(painter, *sublayer, time + copy.timeOffset, copy.opacityOffset, reshaping,
                           visible);
            }
            painter.restore();
        }
        return;
    }
    for (const Layer* sublayer : ordered) paintLayer(painter, *sublayer, time, 0, reshaping, visible);
}

void paintLayer(QPainter& painter, const Layer& layer, double time, double opacityOffset, bool reshaping,
                const QRectF& visible) {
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
    const LayerDrawing drawing = drawingOf(layer, p);
    reshaping = reshaping || layer.isReshaping(time);
    if (visible.isEmpty() || reaches(painter, drawing, p, visible)) {
        const auto use = reshaping ? ShadowCache::Use::passing : ShadowCache::Use::lasting;
        if (hasShadow(p)) paintShadow(painter, drawing, p, use);
        paintContent(painter, drawing);
    }
    paintSublayers(painter, layer, time, reshaping, visible);
    painter.restore();
}

}  // namespace

void paintLayerTree(QPainter& painter, const Layer& root, double time, double hostHeight) {
    const QRectF visible =
        painter.hasClipping() ? painter.worldTransform().mapRect(painter.clipBoundingRect()) : QRectF();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(QTransform(1, 0, 0, -1, 0, hostHeight), true);
    paintLayer(painter, root, time, 0, false, visible);
    painter.restore();
}

}  // namespace platform
