#include "platform/animation/Blur.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace platform {
namespace {

// Box widths whose three passes approximate a Gaussian of sigma.
std::array<int, 3> boxRadii(double sigma) {
    constexpr int kPasses = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / kPasses + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - kPasses * lower * lower - 4.0 * kPasses * lower - 3.0 * kPasses) /
                     (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::round(m));
    std::array<int, 3> radii{};
    for (int pass = 0; pass < kPasses; ++pass) radii[pass] = ((pass < lowerCount ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass over a line of `count` values `stride` apart, edges clamped.
void boxLine(std::uint8_t* data, int count, int stride, int radius, std::vector<std::uint8_t>& scratch) {
    if (radius <= 0 || count <= 0) return;
    scratch.resize(count);
    for (int i = 0; i < count; ++i) scratch[i] = data[i * stride];
    const int window = 2 * radius + 1;
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += scratch[std::clamp(i, 0, count - 1)];
    for (int i = 0; i < count; ++i) {
        data[i * stride] = static_cast<std::uint8_t>((sum + window / 2) / window);
        sum += scratch[std::clamp(i + radius + 1, 0, count - 1)] - scratch[std::clamp(i - radius, 0, count - 1)];
    }
}

}  // namespace

void blurAlpha(QImage& image, double sigma) {
    if (image.isNull() || sigma <= 0.0) return;
    if (image.format() != QImage::Format_Alpha8) image = image.convertToFormat(QImage::Format_Alpha8);
    const int width = image.width();
    const int height = image.height();
    const int line = static_cast<int>(image.bytesPerLine());
    std::uint8_t* bits = image.bits();
    std::vector<std::uint8_t> scratch;
    for (const int radius : boxRadii(sigma)) {
        for (int y = 0; y < height; ++y) boxLine(bits + y * line, width, 1, radius, scratch);
        for (int x = 0; x < width; ++x) boxLine(bits + x, height, line, radius, scratch);
    }
}

QImage tintedMask(const QImage& mask, const QColor& color) {
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(mask.devicePixelRatio());
    tinted.fill(color);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
    return tinted;
}

}  // namespace platform
