#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/dispatch/DispatchTime.h"

namespace platform::detail {

// Waits on real time, whatever clock the timer service shows: a time-out bounds a wait, it is
// not a delay that tests move. Time-outs too long to add to "now" wait without a bound.
template <class Predicate>
bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, DispatchDuration timeout,
             Predicate predicate) {
    constexpr auto kUnbounded = std::chrono::hours(24 * 365 * 100);
    if (timeout >= kUnbounded) {
        condition.wait(lock, predicate);
        return true;
    }
    return condition.wait_until(lock, std::chrono::steady_clock::now() + timeout, predicate);
}

}  // namespace platform::detail
