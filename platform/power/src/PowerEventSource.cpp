/*
 * Keeps handlers in a map ordered by id and passes them events on one queue: report() only posts,
 * and deliver() later walks the ids. The mutex guards the map, the id counter and the watcher
 * pointer. It is released before a handler or the watcher is called, so both may call back into
 * the source.
 */
#include "platform/power/PowerEventSource.h"

#include <utility>
#include <vector>

#include "SystemSleepWatch.h"

namespace platform {

std::shared_ptr<PowerEventSource> PowerEventSource::shared() {
    struct Watched {
        std::shared_ptr<PowerEventSource> source = create();
        // The source holds its watcher weakly, so this pointer is what keeps the watcher alive.
        std::shared_ptr<void> watch = startSystemSleepWatch(source);
    };
    // Deliberately never destroyed: handlers may still be queued while the process ends.
    static Watched* const watched = new Watched;
    return watched->source;
}

std::shared_ptr<PowerEventSource> PowerEventSource::create(std::shared_ptr<DispatchQueue> queue) {
    if (!queue) queue = DispatchQueue::serial("platform.power.events");
    return std::make_shared<PowerEventSource>(Private(), std::move(queue));
}

PowerEventSource::PowerEventSource(Private, std::shared_ptr<DispatchQueue> queue) : queue_(std::move(queue)) {}

PowerSubscription PowerEventSource::subscribe(Handler handler) {
    std::uint64_t id = 0;
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        // Ids start at 1, which leaves 0 free to mark an empty PowerSubscription.
        id = nextId_++;
        first = handlers_.empty();
        handlers_.emplace(id, std::make_shared<Handler>(std::move(handler)));
    }
    if (first) tellWatcher();
    return PowerSubscription(weak_from_this(), id);
}

void PowerEventSource::report(PowerEvent event) {
    queue_->async([weak = weak_from_this(), event] {
        if (auto source = weak.lock()) source->deliver(event);
    });
}

bool PowerEventSource::hasHandlers() const {
    std::lock_guard lock(mutex_);
    return !handlers_.empty();
}

void PowerEventSource::setWatcher(std::weak_ptr<Watcher> watcher) {
    {
        std::lock_guard lock(mutex_);
        watcher_ = std::move(watcher);
    }
    tellWatcher();
}

void PowerEventSource::tellWatcher() {
    std::shared_ptr<Watcher> watcher;
    {
        std::lock_guard lock(mutex_);
        // The strong pointer keeps the watcher alive through the call. That call comes after the
        // lock, since a watcher may ask hasHandlers(), which takes the same non-recursive mutex.
        watcher = watcher_.lock();
    }
    if (watcher) watcher->handlersChanged();
}

void PowerEventSource::unsubscribe(std::uint64_t id) {
    std::shared_ptr<Handler> removed;
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        auto found = handlers_.find(id);
        if (found == handlers_.end()) return;
        removed = std::move(found->second);
        handlers_.erase(found);
        last = handlers_.empty();
    }
    // What the handler captured is released outside the lock.
    removed.reset();
    if (last) tellWatcher();
}

void PowerEventSource::deliver(PowerEvent event) {
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard lock(mutex_);
        // The ids are collected when the event's turn comes, not when it was reported. A handler
        // subscribed in between still receives it, while one added during this delivery waits for
        // the next event.
        for (const auto& [id, handler] : handlers_) ids.push_back(id);
    }
    for (const auto id : ids) {
        std::shared_ptr<Handler> handler;
        {
            // Looked up again, so that a handler dropped meanwhile (even by an earlier one) is skipped.
            std::lock_guard lock(mutex_);
            auto found = handlers_.find(id);
            if (found == handlers_.end()) continue;
            // The copy keeps the function alive while it runs, even if the handler drops its own
            // subscription.
            handler = found->second;
        }
        (*handler)(event);
    }
}

}  // namespace platform
