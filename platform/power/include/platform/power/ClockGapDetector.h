#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/TimerHandle.h"

namespace platform {

class PowerEventSource;

// Notices a suspend after the fact: CLOCK_BOOTTIME counts the time asleep and CLOCK_MONOTONIC
// does not, so when the first advanced more than kThreshold beyond the second between two
// checks, the machine slept. The sleep and the wake are then reported back to back.
class ClockGapDetector : public std::enable_shared_from_this<ClockGapDetector> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Reading = std::function<std::chrono::nanoseconds()>;
    struct Clocks {
        Reading bootTime;   // counts suspend
        Reading monotonic;  // stands still during suspend

        static Clocks system();
    };

    static constexpr std::chrono::seconds kInterval{2};
    static constexpr std::chrono::seconds kThreshold{3};

    // Takes the first readings now.
    static std::shared_ptr<ClockGapDetector> create(std::weak_ptr<PowerEventSource> source,
                                                    Clocks clocks = Clocks::system());

    ClockGapDetector(Private, std::weak_ptr<PowerEventSource> source, Clocks clocks);

    // Checks every kInterval on the source's queue, through the timer service, until the
    // detector goes.
    void start();
    // Compares the clocks with the last readings, reports a sleep and wake when they drifted
    // apart by more than kThreshold, and keeps the new readings. True when it reported.
    bool check();

private:
    struct Readings {
        std::chrono::nanoseconds bootTime;
        std::chrono::nanoseconds monotonic;
    };

    const std::weak_ptr<PowerEventSource> source_;
    const Clocks clocks_;
    std::mutex mutex_;
    Readings last_;
    TimerHandle timer_;
};

}  // namespace platform
