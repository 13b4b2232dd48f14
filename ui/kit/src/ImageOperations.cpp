/*
 * Makes new images by painting a source onto a blank canvas or a converted copy with a chosen
 * composition mode, and paints inner shadows straight into a caller's painter. Sizes are in points
 * throughout: blankLike turns them into pixels, and the pixel ratio set on the result lets the
 * painter work in points again. The accent variants only pick colours and pass them to
 * withTintColor or withGradient.
 */
#include "pantrel/ImageOperations.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <cmath>

#include "pantrel/Geometry.h"
#include "platform/animation/Blur.h"

namespace pantrel {
namespace {

// An empty image of a size in points, at the source's pixel ratio.
QImage blankLike(const QImage& source, const QSizeF& points) {
    // Points become whole pixels: 10.3 points at ratio 2 are 20.6, rounded to 21.
    const qreal ratio = source.devicePixelRatio();
    QImage image(QSize(static_cast<int>(std::lround(points.width() * ratio)),
                       static_cast<int>(std::lround(points.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage's pixels are uninitialised, and whatever the painting leaves uncovered must be
    // transparent.
    image.fill(Qt::transparent);
    return image;
}

QRectF pointRect(const QImage& image) { return QRectF(QPointF(0, 0), image.deviceIndependentSize()); }

QColor accentColor() { return QGuiApplication::palette().color(QPalette::Highlight); }

}  // namespace

QImage withCornerRadius(const QImage& image, qreal radius) {
    QImage result = blankLike(image, image.deviceIndependentSize());
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(pointRect(image), radius, radius);
    // The clip has to be set before the image is drawn; the corners outside it keep the blank
    // canvas.
    painter.setClipPath(clip);
    painter.drawImage(pointRect(image), image);
    return result;
}

std::optional<QImage> resized(const QImage& image, const QSizeF& size) {
    if (image.isNull()) return std::nullopt;
    QImage result = blankLike(image, size);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source replaces the blank pixels, alpha included, instead of blending over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    return result;
}

std::optional<QImage> resizedProportionally(const QImage& image, qreal width) {
    // Checked before the division below, since a null image has width 0.
    if (image.isNull()) return std::nullopt;
    const QSizeF size = image.deviceIndependentSize();
    // 200 by 100 points at width 50 gives height 100 · (50 / 200) = 25.
    return resized(image, QSizeF(width, size.height() * (width / size.width())));
}

QImage withGradient(const QImage& image, const std::optional<QGradientStops>& gradient, qreal degrees) {
    if (!gradient) return image;
    QImage result = blankLike(image, image.deviceIndependentSize());
    const QRectF bounds = pointRect(image);
    const auto [start, end] = gradientLine(bounds, degrees);
    // gradientLine answers y-up while the image is painted y-down, so both ends are flipped: at
    // 90° the first stop lies on the bottom edge and the last on the top.
    QLinearGradient fill(QPointF(start.x(), bounds.height() - start.y()), QPointF(end.x(), bounds.height() - end.y()));
    fill.setStops(*gradient);
    QPainter painter(&result);
    // The gradient must go down first, because the mode set next treats it as the destination.
    // Where a stop is translucent, the image's own colours show through.
    painter.fillRect(bounds, fill);
    // The gradient stays where the image is, with the image's alpha.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationAtop);
    painter.drawImage(bounds, image);
    return result;
}

QImage withTintColor(const QImage& image, const QColor& color) {
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    QPainter painter(&result);
    // SourceAtop keeps the alpha already in the copy. A translucent colour therefore mixes with
    // the original pixels instead of replacing them.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(pointRect(image), color);
    return result;
}

QImage accented(const QImage& image) { return withTintColor(image, accentColor()); }

QImage gradientAccented(const QImage& image, qreal level, qreal degrees) {
    const QColor accent = accentColor();
    // At level 0 both stops are the same accent colour.
    return withGradient(image, QGradientStops{{0.0, accent}, {1.0, highlight(accent, level)}}, degrees);
}

QImage mirror(const QImage& image) {
    QImage result = image.mirrored(true, false);
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

void drawInnerShadow(QPainter& painter, const QPainterPath& path, const QColor& color, qreal blur,
                     const QSizeF& offset) {
    // Worked in device-independent pixels of the painter's device, around the path's bounds.
    const QTransform world = painter.worldTransform();
    const QPainterPath devicePath = world.map(path);
    // Room for the moved and blurred shape, so the mask's border does not cut it: blur 4 and
    // offset (0, −2) give 12 + 2 + 1 = 15.
    const qreal margin = std::ceil(3 * blur + std::abs(offset.width()) + std::abs(offset.height())) + 1;
    const QRectF area = devicePath.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
    const qreal ratio = painter.device()->devicePixelRatioF();

    QImage mask(QSize(static_cast<int>(std::lround(area.width() * ratio)),
                      static_cast<int>(std::lround(area.height() * ratio))),
                QImage::Format_Alpha8);
    mask.setDevicePixelRatio(ratio);
    mask.fill(0);
    {
        // The inner scope ends this painter before the mask's bytes are blurred and inverted.
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        // Brings the area's corner to the mask's origin, then moves the shape. Offset (0, −2)
        // shifts it 2 down, which bares a strip along the path's top edge, where the shadow will
        // show.
        maskPainter.translate(-area.topLeft() + QPointF(offset.width(), -offset.height()));
        maskPainter.fillPath(devicePath, Qt::black);
    }
    // The mask is in physical pixels, so sigma is scaled too: blur 4 at ratio 2 gives 4.
    platform::blurAlpha(mask, blur / 2 * ratio);
    for (int y = 0; y < mask.height(); ++y) {  // 1 − A
        uchar* line = mask.scanLine(y);
        // Full cover (255) becomes no shadow, and bare pixels (0) become full shadow.
        for (int x = 0; x < mask.width(); ++x) line[x] = static_cast<uchar>(255 - line[x]);
    }
    QColor opaque = color;
    // The colour's alpha is left out here and applied once, through the opacity below.
    opaque.setAlphaF(1.0f);
    const QImage shade = platform::tintedMask(mask, opaque);

    painter.save();
    // Set while the caller's transform is still active, since the path is in its coordinates; the
    // mask is then drawn without it. Intersecting keeps any clip the caller had.
    painter.setClipPath(path, Qt::IntersectClip);
    painter.resetTransform();
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(area.topLeft(), shade);
    painter.restore();
}

}  // namespace pantrel
