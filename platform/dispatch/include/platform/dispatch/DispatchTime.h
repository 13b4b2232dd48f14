#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

namespace platform {

// Delays and time-outs of the dispatch layer. Any std::chrono duration with an integral count
// converts to it; a count in seconds as a double goes through dispatchDuration().
using DispatchDuration = std::chrono::nanoseconds;

enum class DispatchWaitResult { success, timedOut };

// Seconds as a double, truncated toward zero to whole nanoseconds. A count beyond the range of
// 64-bit nanoseconds (about 292 years either way) saturates rather than converting with
// undefined behaviour; not-a-number is zero.
inline DispatchDuration dispatchDuration(double seconds) {
    if (std::isnan(seconds)) return DispatchDuration::zero();
    const double nanoseconds = seconds * 1e9;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63, the first value out of range
    if (nanoseconds >= kLimit) return DispatchDuration::max();
    if (nanoseconds < -kLimit) return DispatchDuration::min();
    return DispatchDuration(static_cast<std::int64_t>(nanoseconds));
}

}  // namespace platform
