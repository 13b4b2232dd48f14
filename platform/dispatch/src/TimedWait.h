#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/dispatch/DispatchTime.h"

namespace platform::detail {

// `time` + `duration`, held at the end of the clock's range instead of wrapping
// (DispatchDuration::max() means "forever").
template <class TimePoint>
TimePoint saturatingAdd(TimePoint time, DispatchDuration duration) {
    if (duration >= TimePoint::max() - time) return TimePoint::max();
    return time + std::chrono::duration_cast<typename TimePoint::duration>(duration);
}

// Waits on real time, whatever clock the timer service shows: a time-out bounds a wait, it is
// not a delay that tests move.
template <class Predicate>
bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, DispatchDuration timeout,
             Predicate predicate) {
    const auto deadline = saturatingAdd(std::chrono::steady_clock::now(), timeout);
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        condition.wait(lock, predicate);
        return true;
    }
    return condition.wait_until(lock, deadline, predicate);
}

}  // namespace platform::detail
