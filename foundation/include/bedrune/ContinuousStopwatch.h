#pragma once

#include <time.h>

#include <memory>

#include "bedrune/DefaultStopwatch.h"

namespace bedrune {

// A running stopwatch over the boot-time clock; it keeps counting while the system is suspended.
class ContinuousStopwatch : public DefaultStopwatch {
    struct Private {
        explicit Private() = default;
    };

public:
    // The clock it reads.
    static constexpr clockid_t kClock = CLOCK_BOOTTIME;

    static std::shared_ptr<ContinuousStopwatch> create();
    explicit ContinuousStopwatch(Private);
};

}  // namespace bedrune
