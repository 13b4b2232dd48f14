#pragma once

#include <expected>
#include <memory>

#include "bedrune/ReachabilityFlagsSource.h"

namespace platform {
class RouteMonitor;
}

namespace bedrune {

// Reachability flags from the kernel's routing state:
// - Reachable: a route to the target leads through an interface that is up (for the zero
//   address: such a default route exists);
// - IsDirect: that route has no gateway;
// - IsLocalAddress: the target is one of the machine's addresses.
// No other bit is ever set. A host name is resolved at each reading; no address means not
// Reachable.
class NetlinkReachabilityFlagsSource : public ReachabilityFlagsSource {
    struct Private {
        explicit Private() = default;
    };

public:
    // Reads the routing state of the monitor's network namespace.
    static std::shared_ptr<NetlinkReachabilityFlagsSource> create(
        std::shared_ptr<platform::RouteMonitor> monitor);
    // The source every reachability of the process shares while one of them lives.
    static std::expected<std::shared_ptr<ReachabilityFlagsSource>, int> shared();

    NetlinkReachabilityFlagsSource(Private, std::shared_ptr<platform::RouteMonitor> monitor);

    std::expected<ReachabilityFlags, int> flags(const ReachabilityTarget& target) override;
    std::expected<ReachabilityPath, int> path() override;
    std::expected<platform::ObserverToken, int> subscribe(std::shared_ptr<platform::DispatchQueue> queue,
                                                          std::function<void()> changed) override;

private:
    const std::shared_ptr<platform::RouteMonitor> monitor_;
};

}  // namespace bedrune
