#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "bedrune/ReachabilityFlagsSource.h"
#include "bedrune/ReachabilityPath.h"
#include "bedrune/ReachabilityServiceReportable.h"
#include "platform/notifications/ObserverToken.h"

namespace platform {
class DispatchQueue;
class RouteMonitor;
}  // namespace platform

namespace bedrune {

// Watches the default network path (ReachabilityPath). Observers hear each change of the path on
// the monitoring queue. Only a completed reading of the routing state changes the path: a
// reading that fails (a netlink dump that timed out) keeps the last known path and is tried
// again a few times, a little later each time.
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
    // Watches the path the source reads.
    static std::shared_ptr<ReachabilityService> create(std::shared_ptr<ReachabilityFlagsSource> source);

    // The waits before the readings that follow a failed one; after the last, the path waits
    // for the next routing change.
    static constexpr std::array<std::chrono::milliseconds, 3> kRetryDelays = {
        std::chrono::milliseconds(200), std::chrono::seconds(1), std::chrono::seconds(5)};

    ReachabilityService(Private, std::shared_ptr<ReachabilityFlagsSource> source);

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
    using Path = ReachabilityPath;
    enum class State { idle, monitoring, cancelled };
    enum class Reading { afterChange, retry };

    void pathMayHaveChanged(Reading reading);
    std::optional<Path> currentPath() const;

    const std::shared_ptr<ReachabilityFlagsSource> source_;  // null when none could be opened
    const std::shared_ptr<platform::DispatchQueue> monitoringQueue_;

    mutable std::mutex mutex_;
    State state_ = State::idle;
    platform::ObserverToken subscription_;
    std::optional<Path> path_;  // written on the monitoring queue only
    // Confined to the monitoring queue: retries made since the last completed reading, and
    // whether one is due.
    std::size_t retries_ = 0;
    bool retryPending_ = false;
};

}  // namespace bedrune
