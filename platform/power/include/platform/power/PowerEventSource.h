#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/power/PowerEvent.h"
#include "platform/power/PowerSubscription.h"

namespace platform {

// Hands sleep and wake events to its handlers, one event at a time and in order, on the
// source's own serial queue. Whatever notices a suspend reports it here: the process-wide
// source is fed by logind or by the clock-gap detector, and tests report events themselves.
//
// The watcher that feeds a source spends nothing while nobody listens: it is told when the
// first handler arrives and when the last one leaves (a timer, an inhibitor of sleep).
class PowerEventSource : public std::enable_shared_from_this<PowerEventSource> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Handler = std::function<void(PowerEvent)>;

    class Watcher {
    public:
        virtual ~Watcher() = default;
        // Called on the thread that subscribed or unsubscribed, after the first handler came or
        // the last one left (and once when the watcher is set), never under the source's lock.
        // Calls may overlap or cross: the watcher reads hasHandlers() under a lock of its own,
        // or on a serial queue, to learn the state as it is now.
        virtual void handlersChanged() = 0;
    };

    // The process's one source, watching the system from its first use on: logind's
    // PrepareForSleep when org.freedesktop.login1 is on the system bus, else the clock gaps.
    static std::shared_ptr<PowerEventSource> shared();
    // A source that nothing feeds but report(); a null queue means one of its own.
    static std::shared_ptr<PowerEventSource> create(std::shared_ptr<DispatchQueue> queue = nullptr);

    PowerEventSource(Private, std::shared_ptr<DispatchQueue> queue);
    PowerEventSource(const PowerEventSource&) = delete;
    PowerEventSource& operator=(const PowerEventSource&) = delete;

    // The handler runs on queue() for every event reported after this call, while the
    // subscription lives.
    PowerSubscription subscribe(Handler handler);
    // Queues the event for every handler; callable from any thread.
    void report(PowerEvent event);

    bool hasHandlers() const;
    // The one watcher that feeds this source, held weakly; it hears handlersChanged() at once.
    void setWatcher(std::weak_ptr<Watcher> watcher);

    const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }

private:
    friend class PowerSubscription;

    void unsubscribe(std::uint64_t id);
    void deliver(PowerEvent event);
    void tellWatcher();

    const std::shared_ptr<DispatchQueue> queue_;
    mutable std::mutex mutex_;
    std::weak_ptr<Watcher> watcher_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Handler>> handlers_;
};

}  // namespace platform
