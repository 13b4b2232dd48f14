#pragma once

#include <QRectF>
#include <QSizeF>
#include <array>

#include "facetta/QualityRepresentable.h"

namespace facetta {

// Where the quality indicator's parts go, y-up in its own coordinates: the crossed-out image at
// the leading edge, three ascending bars after it (the image keeps its place while hidden), and
// the three loading dots spread with equal gaps. Leading is the right side right to left. The
// image is shrunk, never grown, to the two elevenths of the width the bars leave it.
struct QualityLayout {
    static constexpr double kDotSide = 5;
    static constexpr int kDotCount = 3;
    // The dots pulse one after another, this far apart.
    static constexpr int kPulseStepMilliseconds = 600 / kDotCount;

    QRectF image;
    std::array<QRectF, 3> bars;
    std::array<QRectF, 3> dots;
};

QualityLayout qualityLayout(const QSizeF& size, const QSizeF& imageSize, bool rightToLeft);

// Which bars, shortest first, are filled at a level.
std::array<bool, 3> filledBars(QualityFillLevel level);

}  // namespace facetta
