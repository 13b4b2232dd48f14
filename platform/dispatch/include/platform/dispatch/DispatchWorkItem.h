#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchTime.h"

namespace platform {

class DispatchQueue;

// A block that can be cancelled before it starts and observed when it ends. A cancelled item
// that comes up on its queue does not run its block but still counts as done.
class DispatchWorkItem {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<DispatchWorkItem> create(std::function<void()> block);

    DispatchWorkItem(Private, std::function<void()> block);

    void perform();
    // Never interrupts a running block; notifications still arrive later, on their queues.
    void cancel();
    bool isCancelled() const;
    // Runs once, after the first perform ends (at once if that already happened).
    void notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);
    DispatchWaitResult wait(DispatchDuration timeout);

private:
    using Notification = std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>;

    const std::function<void()> block_;
    mutable std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool cancelled_ = false;
    bool done_ = false;
    std::vector<Notification> notifications_;
};

}  // namespace platform
