#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "bedrune/ReachabilityServiceReportable.h"
#include "platform/netlink/RouteSubscription.h"

namespace platform {
class DispatchQueue;
class RouteMonitor;
}  // namespace platform

namespace bedrune {

// Watches the default network path: satisfied while an up, non-loopback interface carries a
// default route (IPv4 or IPv6). Observers hear each change of the path on the monitoring queue.
class ReachabilityService : public ReachabilityServiceReportable,
                            public std::enable_shared_from_this<ReachabilityService> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr const char* kMonitoringQueueLabel =
        "com.ml.reachability-service.network-path-monitoring";

    // Watches the machine's own routing state.
    static std::shared_ptr<ReachabilityService> create();
    // Watches the routing state the monitor sees (its network namespace).
    static std::shared_ptr<ReachabilityService> create(
        std::shared_ptr<platform::RouteMonitor> networkMonitor);

    ReachabilityService(Private, std::shared_ptr<platform::RouteMonitor> networkMonitor);

    // Subscribes to routing changes and delivers the current path; later calls do nothing.
    void start();
    // Ends the monitoring for good.
    void cancel();

    bool isReachable() override;
    bool usesWiFi();
    // No interface of this platform is cellular.
    bool usesCellular();
    bool usesWiredEthernet();

private:
    struct Path {
        bool satisfied = false;
        int interfaceIndex = 0;
        bool wifi = false;
        bool wiredEthernet = false;

        bool operator==(const Path&) const = default;
    };
    enum class State { idle, monitoring, cancelled };

    Path readPath() const;
    void pathMayHaveChanged();
    std::optional<Path> currentPath() const;

    const std::shared_ptr<platform::RouteMonitor> networkMonitor_;  // null when none could be opened
    const std::shared_ptr<platform::DispatchQueue> monitoringQueue_;

    mutable std::mutex mutex_;
    State state_ = State::idle;
    platform::RouteSubscription subscription_;
    std::optional<Path> path_;  // written on the monitoring queue only
};

}  // namespace bedrune
