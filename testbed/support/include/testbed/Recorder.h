#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace testbed {

// Values that handlers on other threads report, in arrival order, and a bounded wait for them.
// For handlers that report on the main queue, drain it with testbed::waitFor instead.
template <class T>
class Recorder {
public:
    // Notifies under the lock: a waiter that sees its count may destroy the recorder at once, and
    // must not do so while this thread is still inside the notification.
    void record(T value) {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }

    // True when at least `count` values arrived within `timeout`.
    bool waitForCount(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return values_.size() >= count; });
    }

    std::vector<T> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<T> values_;
};

}  // namespace testbed
