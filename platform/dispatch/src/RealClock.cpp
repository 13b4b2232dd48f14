#include "RealClock.h"

#include <time.h>

namespace platform::detail {

std::chrono::steady_clock::time_point RealClock::monotonicNow() const {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // libstdc++'s steady_clock counts CLOCK_MONOTONIC, so its time points share the epoch.
    auto since = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(since));
}

std::chrono::system_clock::time_point RealClock::wallNow() const { return std::chrono::system_clock::now(); }

}  // namespace platform::detail
