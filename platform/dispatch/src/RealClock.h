#pragma once

#include "platform/dispatch/Clock.h"

namespace platform::detail {

// CLOCK_MONOTONIC, which stands still during suspend as dispatch time does, and the wall clock.
class RealClock final : public Clock {
public:
    std::chrono::steady_clock::time_point monotonicNow() const override;
    std::chrono::system_clock::time_point wallNow() const override;
};

}  // namespace platform::detail
