#include "testbed_desktop/PixelProbe.h"

#include <cstdlib>

namespace testbed_desktop {

std::string rgbaText(QColor color) {
    return "rgba(" + std::to_string(color.red()) + ", " + std::to_string(color.green()) + ", " +
           std::to_string(color.blue()) + ", " + std::to_string(color.alpha()) + ")";
}

bool nearColor(QColor actual, QColor expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

QColor pixelAt(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

}  // namespace testbed_desktop
