#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace tessary {

// A list of weakly held observers, each with the queue its notices arrive on.
//
// `notify` takes a snapshot of the live entries under the lock, releases it, and posts one
// delivery per observer: `async` on its queue, or a direct call on the notifying thread when
// it gave none. A delivery checks when it runs that its observer still lives and is still
// registered, so a notice queued before `removeObserver` (or `removeAllObservers`, or the end
// of the handler) never arrives. Deliveries to one queue keep the order of the notify calls.
// Adding an observer that is listed already only replaces its queue. Dead entries are dropped
// on every add and notify.
template <class T>
class ObserviationHandler {
public:
    using Queue = std::shared_ptr<platform::DispatchQueue>;

    ObserviationHandler() = default;
    ObserviationHandler(const ObserviationHandler&) = delete;
    ObserviationHandler& operator=(const ObserviationHandler&) = delete;
    ~ObserviationHandler() { removeAllObservers(); }

    void addObserver(std::weak_ptr<T> observer, Queue queue = nullptr) {
        const T* const key = observer.lock().get();
        if (key == nullptr) return;
        std::lock_guard lock(mutex_);
        pruneLocked();
        for (auto& entry : entries_) {
            // The owner tells a live observer from a dead one that had the same address.
            const bool sameOwner =
                !entry->observer.owner_before(observer) && !observer.owner_before(entry->observer);
            if (entry->key == key && sameOwner) {
                entry->queue = std::move(queue);
                return;
            }
        }
        entries_.push_back(std::make_shared<Entry>(std::move(observer), std::move(queue), key));
    }

    void removeObserver(const T* observer) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [observer](const std::shared_ptr<Entry>& entry) {
            if (entry->key != observer) return false;
            entry->registered = false;
            return true;
        });
    }

    void removeAllObservers() {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) entry->registered = false;
        entries_.clear();
    }

    void notify(std::function<void(T&)> body) {
        std::vector<Delivery> deliveries;
        {
            std::lock_guard lock(mutex_);
            pruneLocked();
            deliveries.reserve(entries_.size());
            for (const auto& entry : entries_) deliveries.push_back({entry, entry->queue});
        }
        const auto shared = std::make_shared<const std::function<void(T&)>>(std::move(body));
        for (auto& delivery : deliveries) {
            if (!delivery.queue) {
                deliver(*delivery.entry, *shared);
                continue;
            }
            delivery.queue->async([entry = std::move(delivery.entry), shared] { deliver(*entry, *shared); });
        }
    }

private:
    struct Entry {
        Entry(std::weak_ptr<T> observer, Queue queue, const T* key)
            : observer(std::move(observer)), queue(std::move(queue)), key(key) {}

        const std::weak_ptr<T> observer;
        Queue queue;         // guarded by the handler's mutex
        const T* const key;  // identity for removal; compared, never dereferenced
        std::atomic<bool> registered{true};
    };
    struct Delivery {
        std::shared_ptr<Entry> entry;
        Queue queue;
    };

    static void deliver(const Entry& entry, const std::function<void(T&)>& body) {
        if (!entry.registered) return;
        if (const auto observer = entry.observer.lock()) body(*observer);
    }

    void pruneLocked() {
        std::erase_if(entries_, [](const std::shared_ptr<Entry>& entry) {
            if (!entry->observer.expired()) return false;
            entry->registered = false;
            return true;
        });
    }

    std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace tessary
