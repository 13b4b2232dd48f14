#include "platform/animation/Blur.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// (sum + window / 2) / window for every sum a box of `window` bytes can have: a look-up in place of
// a division per pixel.
std::vector<std::uint8_t> roundedQuotients(int window) {
    std::vector<std::uint8_t> quotients(static_cast<std::size_t>(255 * window + 1));
    for (int sum = 0; sum <= 255 * window; ++sum) quotients[sum] = static_cast<std::uint8_t>((sum + window / 2) / window);
    return quotients;
}

// One box pass along each row, edges clamped: the row is copied with `radius` repeats of its
// edge values at each end, so the running sum needs no bounds.
void boxRows(std::uint8_t* bits, int width, int height, int line, int radius, const std::vector<std::uint8_t>& quotient,
             std::vector<std::uint8_t>& padded) {
    padded.resize(static_cast<std::size_t>(width + 2 * radius + 1));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(y) * line;
        std::fill_n(padded.begin(), radius, row[0]);
        std::copy_n(row, width, padded.begin() + radius);
        std::fill(padded.begin() + radius + width, padded.end(), row[width - 1]);
        int sum = 0;
        for (int i = 0; i <= 2 * radius; ++i) sum += padded[i];
        for (int x = 0; x < width; ++x) {
            row[x] = quotient[sum];
            sum += padded[x + 2 * radius + 1] - padded[x];
        }
    }
}

// The same down each column, all columns at once, a row at a time: sequential reads from a copy
// of the image, and a running sum per column.
void boxColumns(std::uint8_t* bits, int width, int height, int line, int radius,
                const std::vector<std::uint8_t>& quotient, std::vector<std::uint8_t>& source, std::vector<int>& sums) {
    source.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) std::copy_n(bits + static_cast<std::ptrdiff_t>(y) * line, width, source.begin() + y * width);
    const auto sourceRow = [&](int y) { return source.data() + static_cast<std::ptrdiff_t>(std::clamp(y, 0, height - 1)) * width; };
    sums.assign(static_cast<std::size_t>(width), 0);
    for (int i = -radius; i <= radius; ++i) {
        const std::uint8_t* row = sourceRow(i);
        for (int x = 0; x < width; ++x) sums[x] += row[x];
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = bits + static_cast<std::ptrdiff_t>(y) * line;
        const std::uint8_t* entering = sourceRow(y + radius + 1);
        const std::uint8_t* leaving = sourceRow(y - radius);
        for (int x = 0; x < width; ++x) {
            out[x] = quotient[sums[x]];
            sums[x] += entering[x] - leaving[x];
        }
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
    std::vector<std::uint8_t> padded;
    std::vector<std::uint8_t> source;
    std::vector<int> sums;
    for (const int radius : boxRadii(sigma)) {
        if (radius <= 0) continue;
        const auto quotient = roundedQuotients(2 * radius + 1);
        boxRows(bits, width, height, line, radius, quotient, padded);
        boxColumns(bits, width, height, line, radius, quotient, source, sums);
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
