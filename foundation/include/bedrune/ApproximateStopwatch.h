#pragma once

#include <time.h>

#include <memory>

#include "bedrune/DefaultStopwatch.h"

namespace bedrune {

// A running stopwatch over the coarse monotonic clock: cheaper to read, a few milliseconds coarse.
class ApproximateStopwatch : public DefaultStopwatch {
    struct Private {
        explicit Private() = default;
    };

public:
    // The clock it reads.
    static constexpr clockid_t kClock = CLOCK_MONOTONIC_COARSE;

    static std::shared_ptr<ApproximateStopwatch> create();
    explicit ApproximateStopwatch(Private);
};

}  // namespace bedrune
