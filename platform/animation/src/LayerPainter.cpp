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

// What the shadow covers in the layer's coordinates, before its offset.
QRectF shadowArea(const LayerDrawing& d, const LayerProperties& p) {
    const qreal margin = shadowMargin(p);
    return contentArea(d).adjusted(-margin, -margin, margin, margin);
}

QPointF shadowOffset(const LayerProperties& p) { return {p.shadowOffset.width(), p.shadowOffset.height()}; }

// Whether the layer's own drawing or its shadow can touch `visible` (device coordinates). A
// small repaint, such as a pulse's frame beside a large layer, then skips painting it whole.
bool reaches(const QPainter& painter, const LayerDrawing& d, const LayerProperties& p,
             const QRectF& visible) {
    QRectF own = contentArea(d);
    if (!d.contents.isNull()) {
        const QSizeF size = d.contents.deviceIndependentSize();
        own = own.united(QRectF(d.bounds.center() - QPointF(size.width(), size.height()) / 2, size));
    }
    if (hasShadow(p)) own = own.united(shadowArea(d, p).translated(shadowOffset(p)));
    // Antialiased edges and a smoothly scaled half-resolution shadow spill a pixel or so.
    return painter.worldTransform().mapRect(own).adjusted(-2, -2, 2, 2).intersects(visible);
}

// `area` grown to whole pixels of an image at `ratio`.
QRectF onPixelGrid(const QRectF& area, qreal ratio) {
    const QPointF topLeft(std::floor(area.left() * ratio), std::floor(area.top() * ratio));
    const QPointF bottomRight(std::ceil(area.right() * ratio), std::ceil(area.bottom() * ratio));
    return QRectF(topLeft / ratio, bottomRight / ratio);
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

// The layer's own alpha, blurred (sigma = radius / 2), tinted and offset, beneath the layer. It is
// made in the layer's coordinates, as the rest of its drawing, so that moving, scaling, turning or
// fading the layer draws the same image again; it is made anew only when something it is made
// from changes. A `passing` one (its layer's drawing animates) is not kept: the next frame's differs.
void paintShadow(QPainter& painter, const LayerDrawing& drawing, const LayerProperties& p,
                 ShadowCache::Use use) {
    // A wide blur hides detail finer than half its sigma, so wide shadows are made at half the
    // device's resolution and drawn scaled: a quarter of the pixels to paint and blur.
    const qreal deviceRatio = painter.device()->devicePixelRatioF();
    const qreal ratio = p.shadowRadius / 2 * deviceRatio >= 4 ? deviceRatio / 2 : deviceRatio;
    const QRectF area = onPixelGrid(shadowArea(drawing, p), ratio);
    if (area.isEmpty()) return;
    QColor color = p.shadowColor;
    color.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(p.shadowOpacity, 0.0, 1.0)));
    // Rows run down from the area's top in y-up coordinates, so that beneath the host's flip an
    // unscaled layer's shadow is drawn as a plain copy.
    const QTransform placement =
        QTransform::fromTranslate(-area.left(), -area.bottom()) * QTransform::fromScale(1, -1);
    const ShadowKey key{.pixels = QSize(static_cast<int>(std::lround(area.width() * ratio)),
                                        static_cast<int>(std::lround(area.height() * ratio))),
                        .ratio = ratio,
                        .radius = p.shadowRadius,
                        .color = color,
                        .hints = painter.renderHints(),
                        .placement = placement,
                        .drawing = drawing};
    const QImage shadow = ShadowCache::shared().image(key, [&] { return makeShadow(key); }, use);
    painter.save();
    painter.translate(shadowOffset(p));
    painter.setTransform(placement.inverted(), true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), area.size()), shadow);
    painter.restore();
}

// `visible`: the painter's clip in device coordinates, empty when it has none.
void paintLayer(QPainter& painter, const Layer& layer, double time, double opacityOffset,
                const QRectF& visible);

void paintSublayers(QPainter& painter, const Layer& layer, double time, const QRectF& visible) {
    std::vector<const Layer*> ordered;
    for (const auto& sublayer : layer.sublayers()) ordered.push_back(sublayer.get());
    std::ranges::stable_sort(ordered, {}, &Layer::zPosition);
    if (layer.instanceCount > 1) {
        for (const auto& copy : layer.replicatorCopies()) {
            painter.save();
            painter.setTransform(copy.transform, true);
            for (const Layer* sublayer : ordered) {
                paintLayer(painter, *sublayer, time + copy.timeOffset, copy.opacityOffset, visible);
            }
            painter.restore();
        }
        return;
    }
    for (const Layer* sublayer : ordered) paintLayer(painter, *sublayer, time, 0, visible);
}

void paintLayer(QPainter& painter, const Layer& layer, double time, double opacityOffset,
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
    if (visible.isEmpty() || reaches(painter, drawing, p, visible)) {
        const auto use = layer.isReshaping(time) ? ShadowCache::Use::passing : ShadowCache::Use::lasting;
        if (hasShadow(p)) paintShadow(painter, drawing, p, use);
        paintContent(painter, drawing);
    }
    paintSublayers(painter, layer, time, visible);
    painter.restore();
}

}  // namespace

void paintLayerTree(QPainter& painter, const Layer& root, double time, double hostHeight) {
    const QRectF visible =
        painter.hasClipping() ? painter.worldTransform().mapRect(painter.clipBoundingRect()) : QRectF();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(QTransform(1, 0, 0, -1, 0, hostHeight), true);
    paintLayer(painter, root, time, 0, visible);
    painter.restore();
}

}  // namespace platform
