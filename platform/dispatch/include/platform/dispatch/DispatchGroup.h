#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchTime.h"

namespace platform {

class DispatchQueue;

// Counts outstanding work; notifications run and waiters wake when the count returns to zero.
class DispatchGroup {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<DispatchGroup> create();

    explicit DispatchGroup(Private);

    void enter();
    // A leave without a matching enter is a fatal stop.
    void leave();
    // Runs once the group is empty (at once, on the queue, when it is empty now).
    void notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);
    // True when the group emptied, false when the time-out passed first.
    bool wait(DispatchDuration timeout);

private:
    using Notification = std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>;

    std::mutex mutex_;
    std::condition_variable emptied_;
    std::size_t count_ = 0;
    std::vector<Notification> notifications_;
};

}  // namespace platform
