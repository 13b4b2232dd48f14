#pragma once

#include <chrono>

namespace platform {

// Delays and time-outs of the dispatch layer. Any std::chrono duration with an integral count
// converts to it; a count in seconds as a double goes through dispatchDuration().
using DispatchDuration = std::chrono::nanoseconds;

enum class DispatchWaitResult { success, timedOut };

// Seconds as a double, truncated toward zero to whole nanoseconds.
inline DispatchDuration dispatchDuration(double seconds) {
    return std::chrono::duration_cast<DispatchDuration>(std::chrono::duration<double>(seconds));
}

}  // namespace platform
