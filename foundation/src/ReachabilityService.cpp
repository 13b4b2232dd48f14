/*
 * Watches the network path and publishes it to observers, while isReachable() and its siblings
 * answer from the last path read. start() subscribes to the source and queues a first reading;
 * pathMayHaveChanged() then runs on the serial monitoring queue for first readings, changes and
 * retries alike. The mutex guards the state, the subscription and the path, which other threads
 * use. The retry counters need no lock, because they are touched only on the monitoring queue.
 */
#include "bedrune/ReachabilityService.h"

#include <utility>

#include "ScheduleAfter.h"
#include "bedrune/NetlinkReachabilityFlagsSource.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/netlink/RouteMonitor.h"

namespace bedrune {

std::shared_ptr<ReachabilityService> ReachabilityService::create() {
    // The service has no failure path: without a routing socket the path is never satisfied.
    auto monitor = platform::RouteMonitor::create();
    return create(monitor ? std::move(*monitor) : nullptr);
}

std::shared_ptr<ReachabilityService> ReachabilityService::create(
    std::shared_ptr<platform::RouteMonitor> networkMonitor) {
    // The null check comes before the move, and a missing monitor becomes a missing source, which
    // the later steps accept.
    return create(networkMonitor ? std::shared_ptr<ReachabilityFlagsSource>(
                                       NetlinkReachabilityFlagsSource::create(std::move(networkMonitor)))
                                 : nullptr);
}

std::shared_ptr<ReachabilityService> ReachabilityService::create(std::shared_ptr<ReachabilityFlagsSource> source) {
    return std::make_shared<ReachabilityService>(Private{}, std::move(source));
}

ReachabilityService::ReachabilityService(Private, std::shared_ptr<ReachabilityFlagsSource> source)
    : source_(std::move(source)), monitoringQueue_(platform::DispatchQueue::serial(kMonitoringQueueLabel)) {}

void ReachabilityService::start() {
    std::lock_guard lock(mutex_);
    // Leaves idle only once: a second start() does nothing, and neither does a start() after
    // cancel().
    if (state_ != State::idle) {
        return;
    }
    state_ = State::monitoring;
    // Weak, because the service holds the subscription that holds the callback.
    std::weak_ptr<ReachabilityService> weak = weak_from_this();
    if (source_) {
        // Without a subscription the first path is all the service learns.
        auto subscription = source_->subscribe(monitoringQueue_, [weak] {
            if (auto self = weak.lock()) {
                self->pathMayHaveChanged(Reading::afterChange);
            }
        });
        if (subscription) {
            subscription_ = std::move(*subscription);
        }
    }
    // The first path is delivered like any later one.
    monitoringQueue_->async([weak] {
        if (auto self = weak.lock()) {
            self->pathMayHaveChanged(Reading::afterChange);
        }
    });
}

void ReachabilityService::cancel() {
    // Declared outside the locked block, so that the token is cancelled once the mutex is free and
    // a callback waiting for it cannot block the cancellation.
    platform::ObserverToken subscription;
    {
        std::lock_guard lock(mutex_);
        // Readings or retries already queued may still run, but they find this state and publish
        // nothing.
        state_ = State::cancelled;
        subscription = std::move(subscription_);
    }
    subscription.cancel();
}

// Before the first successful reading there is no path, and the answer is false, as it is for the
// other queries.
bool ReachabilityService::isReachable() {
    auto path = currentPath();
    return path && path->satisfied;
}

bool ReachabilityService::usesWiFi() {
    auto path = currentPath();
    return path && path->wifi;
}

bool ReachabilityService::usesCellular() { return false; }

bool ReachabilityService::usesWiredEthernet() {
    auto path = currentPath();
    return path && path->wiredEthernet;
}

std::optional<ReachabilityService::Path> ReachabilityService::currentPath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void ReachabilityService::pathMayHaveChanged(Reading reading) {
    // Clears only the pending mark and keeps the count, so failing retries use up the delays one
    // after another.
    if (reading == Reading::retry) {
        retryPending_ = false;
    } else {
        retries_ = 0;  // a routing change earns the reading fresh retries
    }
    // Without a source, a default path stands in. It differs from the empty path_, so observers
    // are still told once.
    std::expected<Path, int> path = source_ ? source_->path() : std::expected<Path, int>(Path{});
    if (!path) {
        // Nothing about the network is known to have changed: keep the last path and read
        // again later, a bounded number of times.
        if (!retryPending_ && retries_ < kRetryDelays.size()) {
            retryPending_ = true;
            detail::scheduleAfter(monitoringQueue_, kRetryDelays[retries_++], [weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->pathMayHaveChanged(Reading::retry);
                }
            });
        }
        return;
    }
    retries_ = 0;
    {
        std::lock_guard lock(mutex_);
        // path_ is optional, so the first path read differs from it and is published whatever it
        // holds.
        if (state_ != State::monitoring || path_ == *path) {
            return;
        }
        path_ = *path;
    }
    auto self = shared_from_this();
    // Called with the mutex released, because an observer may ask isReachable(), which locks it.
    notifyObservers([&](Observer& observer) { observer.reachabilityService(self, path->satisfied); });
}

}  // namespace bedrune
