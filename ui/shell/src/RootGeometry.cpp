/*
 * Works out the main window's target frame and the duration of a resize.
 */
#include "facetta/RootGeometry.h"

#include <algorithm>
#include <cmath>

#include "pantrel/Geometry.h"

namespace facetta {
namespace {

constexpr double kResizeSecondsPerStep = 0.2;
constexpr double kResizeStep = 150;

}  // namespace

QRectF rootTargetFrame(const QRectF& frame, const QSizeF& size, const QRectF& available) {
    // Keeps the horizontal centre and, being y-up, the top edge: y 300 and height 400 growing to
    // 600 gives y 100, with the top still at 700.
    const QRectF target(frame.x() - (size.width() - frame.width()) / 2,
                        frame.y() + frame.height() - size.height(), size.width(), size.height());
    // Grown about a window near an edge, it would reach past it.
    return available.isEmpty() ? target : pantrel::keptInside(target, available);
}

double rootResizeDuration(const QSizeF& from, const QSizeF& to) {
    const double change =
        std::max(std::abs(to.width() - from.width()), std::abs(to.height() - from.height()));
    // The larger change sets the time: 300 takes 0.4 s, and equal sizes take 0.
    return change / kResizeStep * kResizeSecondsPerStep;
}

}  // namespace facetta
