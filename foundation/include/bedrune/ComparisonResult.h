#pragma once

namespace bedrune {

// The order of two values: the first before, equal to, or after the second.
enum class ComparisonResult { orderedAscending = -1, orderedSame = 0, orderedDescending = 1 };

}  // namespace bedrune
