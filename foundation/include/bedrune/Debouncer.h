#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/DispatchTime.h"

namespace platform {
class DispatchQueue;
}

namespace bedrune {

// The state behind a debounced closure: the latest call's number and time. Each call queues a
// check for its deadline on the queue; only the check of the latest call fires, so a burst
// runs its action once, even when the queue is too busy to run the checks on time.
class Debouncer : public std::enable_shared_from_this<Debouncer> {
    struct Private {
        explicit Private() = default;
    };

public:
    // A negative delay counts as 0.
    static std::shared_ptr<Debouncer> create(std::int64_t milliseconds,
                                             std::shared_ptr<platform::DispatchQueue> queue);

    Debouncer(Private, std::int64_t milliseconds, std::shared_ptr<platform::DispatchQueue> queue);
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    // Records a call; `fire` runs on the queue once the delay has passed without a later call.
    void call(std::function<void()> fire);

private:
    void check(std::uint64_t generation, std::function<void()> fire);

    const platform::DispatchDuration delay_;
    const std::shared_ptr<platform::DispatchQueue> queue_;

    std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::chrono::steady_clock::time_point lastCall_;
};

}  // namespace bedrune
