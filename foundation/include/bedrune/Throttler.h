#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class DispatchQueue;
class DispatchWorkItem;
}  // namespace platform

namespace bedrune {

// Runs the latest block of a burst on a background queue: at once when the last run lies more
// than maxInterval milliseconds back, otherwise a full interval later, replaced by any block
// that arrives meanwhile. The last block of a burst always runs; a job that comes due after the
// throttler is gone does nothing.
class Throttler : public std::enable_shared_from_this<Throttler> {
    struct Private {
        explicit Private() = default;
    };

public:
    // Jobs run on the global pool unless another queue is given.
    static std::shared_ptr<Throttler> create(std::int64_t milliseconds,
                                             std::shared_ptr<platform::DispatchQueue> queue = nullptr);

    Throttler(Private, std::int64_t milliseconds, std::shared_ptr<platform::DispatchQueue> queue);
    Throttler(const Throttler&) = delete;
    Throttler& operator=(const Throttler&) = delete;

    void throttle(std::function<void()> block);

    std::int64_t maxInterval() const { return maxInterval_; }

private:
    const std::shared_ptr<platform::DispatchQueue> queue_;
    const std::int64_t maxInterval_;

    std::mutex mutex_;
    std::shared_ptr<platform::DispatchWorkItem> job_;
    // On the timer service's monotonic clock; empty is the distant past.
    std::optional<std::chrono::steady_clock::time_point> previousRun_;
};

}  // namespace bedrune
