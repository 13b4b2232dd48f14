#pragma once

#include <memory>

#include "bedrune/DefaultStopwatch.h"

namespace bedrune {

// A running stopwatch over the boot-time clock; it keeps counting while the system is suspended.
class ContinuousStopwatch : public DefaultStopwatch {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<ContinuousStopwatch> create();
    explicit ContinuousStopwatch(Private);
};

}  // namespace bedrune
