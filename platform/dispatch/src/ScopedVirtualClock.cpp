/*
 * Installs its virtual clock in the timer service for as long as the object lives, and puts the
 * real clock back when destroyed.
 */
#include "platform/dispatch/ScopedVirtualClock.h"

#include "platform/dispatch/TimerService.h"

namespace platform {

ScopedVirtualClock::ScopedVirtualClock() { TimerService::shared().installVirtualClock(&clock_); }

ScopedVirtualClock::~ScopedVirtualClock() { TimerService::shared().installVirtualClock(nullptr); }

VirtualClock& ScopedVirtualClock::clock() { return clock_; }

void ScopedVirtualClock::advance(DispatchDuration by) { clock_.advance(by); }

}  // namespace platform
