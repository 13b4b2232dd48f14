#pragma once

#include <chrono>

namespace platform {

// Where the timer service reads time: monotonic time (CLOCK_MONOTONIC, still during suspend,
// as dispatch time is) and wall time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
};

}  // namespace platform
