/*
 * Counts entered work and, when the count returns to zero, wakes the waiters and posts the stored
 * notifications to their queues; mutex_ guards both the count and the list.
 */
#include "platform/dispatch/DispatchGroup.h"

#include "DispatchPool.h"
#include "TimedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"

namespace platform {

std::shared_ptr<DispatchGroup> DispatchGroup::create() { return std::make_shared<DispatchGroup>(Private()); }

DispatchGroup::DispatchGroup(Private) {}

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    std::vector<Notification> notifications;
    {
        std::unique_lock lock(mutex_);
        if (count_ == 0) {
            lock.unlock();
            fatal("DispatchGroup.leave() called more often than enter()");
        }
        if (--count_ > 0) return;
        // Swapping empties the list, so each notification is posted once; posting waits until the
        // lock is released because async() takes locks of its own.
        notifications.swap(notifications_);
        emptied_.notify_all();
    }
    for (auto& [queue, block] : notifications) queue->async(std::move(block));
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            notifications_.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool DispatchGroup::wait(DispatchDuration timeout) {
    std::unique_lock lock(mutex_);
    if (count_ == 0) return true;
    // BlockingScope may start a pool thread, so it is entered without mutex_; the predicate then
    // notices a count that reached zero in between.
    lock.unlock();
    detail::DispatchPool::BlockingScope blocking;
    lock.lock();
    return detail::waitFor(emptied_, lock, timeout, [&] { return count_ == 0; });
}

}  // namespace platform
