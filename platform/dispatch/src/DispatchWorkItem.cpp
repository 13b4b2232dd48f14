/*
 * Runs a block, marks the item done and then releases whoever waits for that: wait() callers
 * through the condition variable, notify() blocks by posting them to their queues. cancel() only
 * sets a flag that perform() reads once before the block, and a cancelled item still becomes done
 * when performed.
 */
#include "platform/dispatch/DispatchWorkItem.h"

#include "DispatchPool.h"
#include "TimedWait.h"
#include "platform/dispatch/DispatchQueue.h"

namespace platform {

std::shared_ptr<DispatchWorkItem> DispatchWorkItem::create(std::function<void()> block) {
    return std::make_shared<DispatchWorkItem>(Private(), std::move(block));
}

DispatchWorkItem::DispatchWorkItem(Private, std::function<void()> block) : block_(std::move(block)) {}

void DispatchWorkItem::perform() {
    bool cancelled;
    {
        std::lock_guard lock(mutex_);
        cancelled = cancelled_;
    }
    // Runs without mutex_, so the block may call cancel() or isCancelled() on its own item.
    if (!cancelled && block_) block_();
    std::vector<Notification> notifications;
    {
        std::lock_guard lock(mutex_);
        // A second perform() runs the block again, but done_ stays set and the stored
        // notifications go out with the first completion only.
        if (!done_) {
            done_ = true;
            notifications.swap(notifications_);
        }
        doneChanged_.notify_all();
    }
    for (auto& [queue, block] : notifications) queue->async(std::move(block));
}

void DispatchWorkItem::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

bool DispatchWorkItem::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void DispatchWorkItem::notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        if (!done_) {
            notifications_.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

DispatchWaitResult DispatchWorkItem::wait(DispatchDuration timeout) {
    std::unique_lock lock(mutex_);
    if (done_) return DispatchWaitResult::success;
    lock.unlock();
    detail::DispatchPool::BlockingScope blocking;
    lock.lock();
    return detail::waitFor(doneChanged_, lock, timeout, [&] { return done_; }) ? DispatchWaitResult::success
                                                                               : DispatchWaitResult::timedOut;
}

}  // namespace platform
