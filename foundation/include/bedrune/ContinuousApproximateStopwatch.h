#pragma once

#include <time.h>

#include <memory>

#include "bedrune/DefaultStopwatch.h"

namespace bedrune {

// A running stopwatch over the boot-time clock; there is no coarse one, so it reads the exact clock.
class ContinuousApproximateStopwatch : public DefaultStopwatch {
    struct Private {
        explicit Private() = default;
    };

public:
    // The clock it reads.
    static constexpr clockid_t kClock = CLOCK_BOOTTIME;

    static std::shared_ptr<ContinuousApproximateStopwatch> create();
    explicit ContinuousApproximateStopwatch(Private);
};

}  // namespace bedrune
