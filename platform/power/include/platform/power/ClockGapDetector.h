#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/TimerHandle.h"
#include "platform/power/PowerEventSource.h"

namespace platform {

// Notices a suspend after the fact: CLOCK_BOOTTIME counts the time asleep and CLOCK_MONOTONIC
// does not, so when the first advanced more than kThreshold beyond the second between two
// checks, the machine slept. The sleep and the wake are then reported back to back, after the
// wake: nothing runs before the machine sleeps. Without logind that is all a process can know.
//
// It checks only while its source has handlers: the timer is armed when the first handler
// subscribes and cancelled, before the unsubscribing call returns, when the last one leaves.
// A sleep while nobody listened is never reported later.
class ClockGapDetector : public PowerEventSource::Watcher,
                         public std::enable_shared_from_this<ClockGapDetector> {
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

    // Takes the first readings now and becomes the source's watcher: it checks every kInterval
    // on the source's queue, through the timer service, while the source has handlers.
    static std::shared_ptr<ClockGapDetector> create(const std::shared_ptr<PowerEventSource>& source,
                                                    Clocks clocks = Clocks::system());

    ClockGapDetector(Private, std::weak_ptr<PowerEventSource> source, Clocks clocks);

    // Arms or cancels the timer to match the source; arming takes fresh readings.
    void handlersChanged() override;
    // Compares the clocks with the last readings, reports a sleep and wake when they drifted
    // apart by more than kThreshold, and keeps the new readings. True when it reported.
    bool check();

private:
    struct Readings {
        std::chrono::nanoseconds bootTime;
        std::chrono::nanoseconds monotonic;
    };

    Readings read() const;

    const std::weak_ptr<PowerEventSource> source_;
    const Clocks clocks_;
    std::mutex mutex_;
    Readings last_;
    bool armed_ = false;
    TimerHandle timer_;
};

}  // namespace platform
