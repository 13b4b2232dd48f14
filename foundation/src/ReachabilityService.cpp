#include "bedrune/ReachabilityService.h"

#include <utility>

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
    return std::make_shared<ReachabilityService>(Private{}, std::move(networkMonitor));
}

ReachabilityService::ReachabilityService(Private, std::shared_ptr<platform::RouteMonitor> networkMonitor)
    : networkMonitor_(std::move(networkMonitor)),
      monitoringQueue_(platform::DispatchQueue::serial(kMonitoringQueueLabel)) {}

void ReachabilityService::start() {
    std::lock_guard lock(mutex_);
    if (state_ != State::idle) {
        return;
    }
    state_ = State::monitoring;
    std::weak_ptr<ReachabilityService> weak = weak_from_this();
    if (networkMonitor_) {
        subscription_ = networkMonitor_->subscribe(monitoringQueue_, [weak](const platform::RouteChanges&) {
            if (auto self = weak.lock()) {
                self->pathMayHaveChanged();
            }
        });
    }
    // The first path is delivered like any later one.
    monitoringQueue_->async([weak] {
        if (auto self = weak.lock()) {
            self->pathMayHaveChanged();
        }
    });
}

void ReachabilityService::cancel() {
    platform::RouteSubscription subscription;
    {
        std::lock_guard lock(mutex_);
        state_ = State::cancelled;
        subscription = std::move(subscription_);
    }
    subscription.cancel();
}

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

ReachabilityService::Path ReachabilityService::readPath() const {
    Path path;
    if (!networkMonitor_) {
        return path;
    }
    auto routes = networkMonitor_->defaultRoutes();
    if (!routes) {
        return path;
    }
    for (const auto& route : *routes) {
        auto info = networkMonitor_->interface(route.interfaceIndex);
        if (!info || !info->has_value() || !(*info)->isUp() || (*info)->isLoopback()) {
            continue;
        }
        path.satisfied = true;
        path.interfaceIndex = (*info)->index;
        path.wifi = (*info)->wireless;
        path.wiredEthernet = (*info)->isWiredEthernet();
        break;
    }
    return path;
}

void ReachabilityService::pathMayHaveChanged() {
    Path path = readPath();
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::monitoring || path_ == path) {
            return;
        }
        path_ = path;
    }
    auto self = shared_from_this();
    notifyObservers([&](Observer& observer) { observer.reachabilityService(self, path.satisfied); });
}

}  // namespace bedrune
