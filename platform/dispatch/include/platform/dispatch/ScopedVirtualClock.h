#pragma once

#include "platform/dispatch/DispatchTime.h"
#include "platform/dispatch/VirtualClock.h"

namespace platform {

// Installs a VirtualClock in the timer service for one scope (a test) and restores the real
// clock after. Installing while timers are pending is a fatal stop.
class ScopedVirtualClock {
public:
    ScopedVirtualClock();
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    VirtualClock& clock();
    void advance(DispatchDuration by);

private:
    VirtualClock clock_;
};

}  // namespace platform
