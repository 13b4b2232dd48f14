/*
 * Crops the transparent margin off a flag image and stretches the rest to one fixed pixel size. A
 * null or fully transparent image gives a null result.
 */
#include "facetta/FlagPicture.h"

#include <QRect>
#include <algorithm>

namespace facetta {
namespace {

// The bounds are inclusive, and right stays at -1 when no pixel has any alpha.
QRect opaqueBounds(const QImage& image) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

QImage flagPicture(QImage packaged) {
    if (packaged.isNull()) return {};
    // Must come before the scan, which reads each line as 32-bit QRgb values.
    packaged.convertTo(QImage::Format_ARGB32);
    const QRect opaque = opaqueBounds(packaged);
    if (opaque.isEmpty()) return {};
    return packaged.copy(opaque).scaled(kFlagPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace facetta
