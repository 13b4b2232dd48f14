/*
 * Shows time as two starting points, read from the timer service at construction, plus one elapsed
 * count. An advance goes through the service, which fires due timers and moves the count with
 * setMonotonic.
 */
#include "platform/dispatch/VirtualClock.h"

#include "platform/dispatch/TimerService.h"

namespace platform {

VirtualClock::VirtualClock()
    : monotonicStart_(TimerService::shared().now()), wallStart_(TimerService::shared().wallNow()) {}

std::chrono::steady_clock::time_point VirtualClock::monotonicNow() const {
    return monotonicStart_ + std::chrono::nanoseconds(elapsed_.load());
}

std::chrono::system_clock::time_point VirtualClock::wallNow() const {
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::nanoseconds(elapsed_.load()));
}

void VirtualClock::advance(DispatchDuration by) { TimerService::shared().advance(*this, by); }

void VirtualClock::setMonotonic(std::chrono::steady_clock::time_point time) {
    // One atomic store moves both the monotonic and the wall reading.
    elapsed_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(time - monotonicStart_).count());
}

}  // namespace platform
