#pragma once

#include <memory>

#include "bedrune/DefaultStopwatch.h"

namespace bedrune {

// A running stopwatch over the timer service's monotonic clock: the real CLOCK_MONOTONIC in the
// program, a virtual clock where a test installs one, so that a window of minutes is measured in
// milliseconds. It stands still while the system is suspended, as timers do.
class TimerServiceStopwatch : public DefaultStopwatch {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<TimerServiceStopwatch> create();
    explicit TimerServiceStopwatch(Private);
};

}  // namespace bedrune
