#include "facetta/RootGeometry.h"

#include <algorithm>
#include <cmath>

namespace facetta {
namespace {

constexpr double kResizeSecondsPerStep = 0.2;
constexpr double kResizeStep = 150;

}  // namespace

QRectF rootTargetFrame(const QRectF& frame, const QSizeF& size) {
    return {frame.x() - (size.width() - frame.width()) / 2, frame.y() + frame.height() - size.height(),
            size.width(), size.height()};
}

double rootResizeDuration(const QSizeF& from, const QSizeF& to) {
    const double change =
        std::max(std::abs(to.width() - from.width()), std::abs(to.height() - from.height()));
    return change / kResizeStep * kResizeSecondsPerStep;
}

}  // namespace facetta
