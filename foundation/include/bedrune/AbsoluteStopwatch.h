#pragma once

#include <time.h>

#include <memory>

#include "bedrune/DefaultStopwatch.h"

namespace bedrune {

// A running stopwatch over the monotonic clock; it stands still while the system is suspended.
class AbsoluteStopwatch : public DefaultStopwatch {
    struct Private {
        explicit Private() = default;
    };

public:
    // The clock it reads.
    static constexpr clockid_t kClock = CLOCK_MONOTONIC;

    static std::shared_ptr<AbsoluteStopwatch> create();
    explicit AbsoluteStopwatch(Private);
};

}  // namespace bedrune
