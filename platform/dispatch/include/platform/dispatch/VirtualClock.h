#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchTime.h"

namespace platform {

// A clock that moves only in advance(); monotonic and wall time move together. Starts at the
// real clock's readings, so deadlines taken before and after compare sensibly.
class VirtualClock : public Clock {
public:
    VirtualClock();

    std::chrono::steady_clock::time_point monotonicNow() const override;
    std::chrono::system_clock::time_point wallNow() const override;

    // Fires the installed service's timers that fall due, in deadline order, with the clock set
    // to each one's deadline before its block is posted.
    void advance(DispatchDuration by);

private:
    friend class TimerService;
    void setMonotonic(std::chrono::steady_clock::time_point time);

    const std::chrono::steady_clock::time_point monotonicStart_;
    const std::chrono::system_clock::time_point wallStart_;
    std::atomic<std::int64_t> elapsed_{0};  // nanoseconds since the start
};

}  // namespace platform
