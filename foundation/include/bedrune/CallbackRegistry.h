#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace bedrune {

// Closures kept per kind of event, run in the order they were registered. With a queue, writes
// are barrier blocks on it and reads synchronous blocks; without one, a mutex guards the map.
// Closures always run on the thread that fires them, outside the lock and the queue, so a
// closure may register, clear or fire again. Firing from a block of the registry's own queue is
// not allowed: it waits on that queue.
template <class Key>
class CallbackRegistry {
public:
    using Closure = std::function<void()>;
    using Callbacks = std::unordered_map<Key, std::vector<Closure>>;

    explicit CallbackRegistry(std::shared_ptr<platform::DispatchQueue> queue = nullptr)
        : queue_(std::move(queue)), state_(std::make_shared<State>()) {}
    CallbackRegistry(const CallbackRegistry&) = delete;
    CallbackRegistry& operator=(const CallbackRegistry&) = delete;

    const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }

    // Appends the closure to the kind's list. With a queue it is stored later, but before any
    // read queued after this call.
    void on(const Key& kind, Closure closure) {
        write([kind, closure = std::move(closure)](Callbacks& callbacks) mutable {
            callbacks[kind].push_back(std::move(closure));
            return Callbacks{};
        });
    }

    // Empties the kind's list; a kind that never had one still has none.
    void clear(const Key& kind) {
        write([kind](Callbacks& callbacks) {
            Callbacks dropped;
            if (auto found = callbacks.find(kind); found != callbacks.end()) dropped[kind].swap(found->second);
            return dropped;
        });
    }

    // Runs the kind's list as it stands now; it stays registered.
    void callback(const Key& kind) {
        const auto closures = read([&kind](const Callbacks& callbacks) {
            const auto found = callbacks.find(kind);
            return found == callbacks.end() ? std::vector<Closure>{} : found->second;
        });
        for (const auto& closure : closures) closure();
    }

    // Takes the kind's list out in one step, leaving an empty one, and runs what it took: a
    // closure registered meanwhile, by that run or another thread, runs at the next callback.
    void callbackOnce(const Key& kind) {
        std::vector<Closure> closures;
        const auto take = [&closures, &kind](Callbacks& callbacks) {
            if (auto found = callbacks.find(kind); found != callbacks.end()) closures.swap(found->second);
        };
        if (queue_) {
            queue_->syncBarrier([this, &take] { take(state_->callbacks); });
        } else {
            std::lock_guard lock(state_->mutex);
            take(state_->callbacks);
        }
        for (const auto& closure : closures) closure();
    }

    // A copy of the whole map: kinds with empty lists are present.
    Callbacks callbacks() const {
        return read([](const Callbacks& callbacks) { return callbacks; });
    }
    void setCallbacks(Callbacks callbacks) {
        write([callbacks = std::move(callbacks)](Callbacks& stored) mutable {
            stored.swap(callbacks);
            return std::move(callbacks);
        });
    }

private:
    struct State {
        std::mutex mutex;  // used only without a queue
        Callbacks callbacks;
    };

    // `change` gives back the closures it removed, to be released outside the lock: releasing
    // one may run the destructors of what it captured.
    template <class Write>
    void write(Write&& change) {
        if (queue_) {
            // The block keeps the state alive until it has run, whatever becomes of the registry.
            queue_->asyncBarrier([state = state_, change = std::forward<Write>(change)]() mutable {
                change(state->callbacks);
            });
            return;
        }
        Callbacks dropped;
        std::lock_guard lock(state_->mutex);
        dropped = change(state_->callbacks);
    }

    template <class Read>
    auto read(Read&& look) const {
        if (queue_) return queue_->sync([this, &look] { return look(std::as_const(state_->callbacks)); });
        std::lock_guard lock(state_->mutex);
        return look(std::as_const(state_->callbacks));
    }

    const std::shared_ptr<platform::DispatchQueue> queue_;
    const std::shared_ptr<State> state_;
};

}  // namespace bedrune
