#pragma once

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <optional>

class QPainter;

namespace pantrel {

// Images are QImages sized in points by deviceIndependentSize(); results keep the source's pixel
// ratio, and no operation changes its source. A null image is not valid.

QImage withCornerRadius(const QImage& image, qreal radius);
// None for an image that is not valid.
std::optional<QImage> resized(const QImage& image, const QSizeF& size);
std::optional<QImage> resizedProportionally(const QImage& image, qreal width);
// The gradient wherever the image is opaque, transparent where it is; no gradient gives the
// image itself.
QImage withGradient(const QImage& image, const std::optional<QGradientStops>& gradient, qreal degrees);
// The colour in the image's shape and alpha.
QImage withTintColor(const QImage& image, const QColor& color);
// The desktop's accent colour (the palette's highlight), plain or as a gradient to its
// highlight at the given level.
QImage accented(const QImage& image);
QImage gradientAccented(const QImage& image, qreal level, qreal degrees);
QImage mirror(const QImage& image);

// A shadow falling inward from the path's edge, in the painter's current coordinates: the
// path's alpha moved by the offset (y-up, so its height is negated) and blurred (sigma blur/2),
// painted as the opaque colour at 1 − that alpha inside the path, at the colour's own alpha.
// Nothing outside the path is touched.
void drawInnerShadow(QPainter& painter, const QPainterPath& path, const QColor& color, qreal blur,
                     const QSizeF& offset);

}  // namespace pantrel
