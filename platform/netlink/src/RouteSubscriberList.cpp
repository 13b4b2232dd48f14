/*
 * Collects route changes for each subscriber and hands them over on that subscriber's own queue.
 * publish merges the changes into the pending set of each subscriber and queues deliver where no
 * call is waiting; deliver takes the set and runs the handler with no lock held. Where both locks
 * are needed, the list's is taken before the subscriber's.
 */
#include "RouteSubscriberList.h"

#include <utility>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace platform::detail {

std::uint64_t RouteSubscriberList::add(std::shared_ptr<DispatchQueue> queue, Handler handler) {
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->queue = std::move(queue);
    subscriber->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextId_++;
    subscribers_.emplace(id, std::move(subscriber));
    return id;
}

void RouteSubscriberList::remove(std::uint64_t id) {
    std::shared_ptr<Subscriber> removed;
    {
        std::lock_guard lock(mutex_);
        auto found = subscribers_.find(id);
        if (found == subscribers_.end()) {
            return;
        }
        removed = std::move(found->second);
        subscribers_.erase(found);
    }
    std::lock_guard lock(removed->mutex);
    // A deliver that is already queued still holds the subscriber and returns when it sees this
    // flag; one that is past its check still runs the handler.
    removed->active = false;
}

bool RouteSubscriberList::contains(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    return subscribers_.contains(id);
}

void RouteSubscriberList::publish(const RouteChanges& changes) {
    if (!changes.any()) {
        return;
    }
    std::vector<std::shared_ptr<Subscriber>> toQueue;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, subscriber] : subscribers_) {
            std::lock_guard subscriberLock(subscriber->mutex);
            subscriber->pending |= changes;
            if (!subscriber->queued) {
                subscriber->queued = true;
                toQueue.push_back(subscriber);
            }
        }
    }
    for (const auto& subscriber : toQueue) {
        subscriber->queue->async([subscriber] { deliver(subscriber); });
    }
}

void RouteSubscriberList::deliver(const std::shared_ptr<Subscriber>& subscriber) {
    RouteChanges changes;
    {
        std::lock_guard lock(subscriber->mutex);
        // Cleared under the same lock that takes the pending set, so a change published while the
        // handler runs queues a new call.
        subscriber->queued = false;
        if (!subscriber->active) {
            return;
        }
        changes = std::exchange(subscriber->pending, RouteChanges{});
    }
    subscriber->handler(changes);
}

}  // namespace platform::detail
