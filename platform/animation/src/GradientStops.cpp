/*
 * Pairs gradient colours with positions that strictly rise within 0 to 1, spacing them evenly when
 * the two lists differ in length.
 */
#include "platform/animation/GradientStops.h"

#include <algorithm>

namespace platform {
namespace {

constexpr double kSplit = 1e-6;

}  // namespace

QGradientStops gradientStops(const std::vector<QColor>& colors, const std::vector<double>& locations) {
    QGradientStops stops;
    const bool even = locations.size() != colors.size();
    for (std::size_t index = 0; index < colors.size(); ++index) {
        double location = even ? (colors.size() == 1 ? 0.0 : static_cast<double>(index) / (colors.size() - 1))
                               : std::clamp(locations[index], 0.0, 1.0);
        // Locations {0.5, 0.5} become 0.5 and 0.500001, a hard edge; a repeat at 1.0 is dropped.
        if (!stops.empty() && location <= stops.back().first) location = stops.back().first + kSplit;
        if (location > 1.0) continue;
        stops.append({location, colors[index]});
    }
    return stops;
}

}  // namespace platform
