/*
 * Judges rendered pictures by their pixels, either by comparing colour channels within a tolerance
 * or by the luminance contrast of a pixel against a ground colour. The ink searches share one scan
 * that passes on the coordinates of pixels with enough contrast, and each search keeps the extreme
 * it wants. Areas are clipped to the image first, so a part outside it is ignored.
 */
#include "testbed_desktop/PixelProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace testbed_desktop {

std::string rgbaText(QColor color) {
    return "rgba(" + std::to_string(color.red()) + ", " + std::to_string(color.green()) + ", " +
           std::to_string(color.blue()) + ", " + std::to_string(color.alpha()) + ")";
}

bool nearColor(QColor actual, QColor expected, int tolerance) {
    // The tolerance is inclusive and holds per channel, alpha too: with 2, a red of 102 matches
    // 100 but 103 does not.
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

namespace {

// Undoes the sRGB transfer curve per channel before weighting. The weights add up to 1, so black
// gives 0 and white 1; alpha plays no part.
double relativeLuminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

}  // namespace

double contrast(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // The lighter colour goes on top, so the order of arguments does not matter. Equal luminances
    // give 1, black and white give 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor pixelAt(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

double strongestContrast(const QImage& image, const QRect& area, const QColor& ground) {
    const QRect inside = area.intersected(image.rect());
    // 1 is the lowest possible contrast, and also the result for an area that misses the image.
    double strongest = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            strongest = std::max(strongest, contrast(image.pixelColor(x, y), ground));
        }
    }
    return strongest;
}

namespace {

// The pixels of the area that stand out, visited row by row.
template <class Visit>
void eachInk(const QImage& image, const QRect& area, const QColor& ground, double least, Visit visit) {
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (contrast(image.pixelColor(x, y), ground) >= least) visit(x, y);
        }
    }
}

}  // namespace

std::optional<int> lowestInk(const QImage& image, const QRect& area, const QColor& ground, double least) {
    std::optional<int> lowest;
    // The first hit is compared with itself, so the result stays empty only when no pixel reached
    // the contrast.
    eachInk(image, area, ground, least, [&](int, int y) { lowest = std::max(lowest.value_or(y), y); });
    return lowest;
}

std::optional<int> rightmostInk(const QImage& image, const QRect& area, const QColor& ground, double least) {
    std::optional<int> rightmost;
    eachInk(image, area, ground, least, [&](int x, int) { rightmost = std::max(rightmost.value_or(x), x); });
    return rightmost;
}

}  // namespace testbed_desktop
