#pragma once

#include <QColor>
#include <QGradientStops>
#include <vector>

namespace platform {

// Stops of a gradient from colours and their locations (none: evenly spaced). QGradient keeps one
// stop per position, so a location equal to the one before is placed just after it: equal
// locations split the gradient into two solid regions, the earlier colour before the split and
// the later one from it (both at 1: the first colour everywhere; both at 0: the last).
QGradientStops gradientStops(const std::vector<QColor>& colors, const std::vector<double>& locations = {});

}  // namespace platform
