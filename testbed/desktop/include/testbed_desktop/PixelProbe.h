#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <optional>
#include <ostream>
#include <string>

namespace testbed_desktop {

// A pixel's colour as 8-bit RGBA, for readable test failures.
std::string rgbaText(QColor color);

// True when both colours' 8-bit channels differ by at most `tolerance`.
bool nearColor(QColor actual, QColor expected, int tolerance = 3);

// WCAG's contrast ratio of two opaque colours, 1 (alike) to 21 (black on white): text wants 4.5,
// large text and lines 3.
double contrast(const QColor& first, const QColor& second);

// The colour at the pixel (x, y) of an image, counted from its top-left corner in pixels.
QColor pixelAt(const QImage& image, int x, int y);

// The strongest contrast against `ground` of any pixel in `area` (image pixels): how well the
// text drawn there reads, since the cores of its strokes take the text's full colour.
double strongestContrast(const QImage& image, const QRect& area, const QColor& ground);

// The lowest and the rightmost pixel of `area` (image pixels) that stands out from `ground` by
// the contrast `least` or more: the baseline of a text without descenders, and where its line
// ends. None when nothing in the area stands out.
std::optional<int> lowestInk(const QImage& image, const QRect& area, const QColor& ground, double least = 2);
std::optional<int> rightmostInk(const QImage& image, const QRect& area, const QColor& ground,
                                double least = 2);

}  // namespace testbed_desktop
