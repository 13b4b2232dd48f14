#pragma once

#include <QImage>

namespace platform {

// Blurs an alpha mask in place with a Gaussian of the given standard deviation in pixels (three
// box passes each way, the usual close approximation). The image becomes Format_Alpha8.
void blurAlpha(QImage& image, double sigma);

// An image of the mask's size and pixel ratio, in `color` (its alpha scaled by the mask's).
QImage tintedMask(const QImage& mask, const QColor& color);

}  // namespace platform
