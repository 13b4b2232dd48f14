#pragma once

#include <asio/ip/address.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "platform/netlink/InterfaceInfo.h"
#include "platform/netlink/RouteMonitor.h"
#include "skyvet/PrimaryInterfaceWatcher.h"

namespace platform {
class DispatchQueue;
}

namespace skyvet {

// Watches which interface carries the traffic, over the kernel's routing tables.
//
// The primary interface is the output of the route the kernel would take towards one fixed
// outside address: that follows every form a tunnel's routes take (a replaced default, split
// routes, a policy-routed table). The global record is that route; each change of the routing
// state that changes it (its interface, gateway or source) is reported to the listener, on the
// monitor's own serial queue. Interfaces are judged VPN-like or physical by their link kind,
// remembered from the link dumps taken at start and after each change.
class PrimaryInterfaceMonitor : public PrimaryInterfaceWatcher,
                                public bedrune::Loggable<PrimaryInterfaceMonitor>,
                                public std::enable_shared_from_this<PrimaryInterfaceMonitor> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "PrimaryInterfaceMonitor";
    // The route towards this address (a documentation range: nothing is ever sent) says which
    // interface carries the traffic.
    static constexpr std::string_view kProbeAddress = "192.0.2.1";

    using Open = std::function<std::expected<std::shared_ptr<platform::RouteMonitor>, platform::Error>()>;

    // The route that carries the traffic.
    struct GlobalRecord {
        int interfaceIndex = 0;
        std::string interfaceName;
        std::optional<asio::ip::address> gateway;
        std::optional<asio::ip::address> source;

        bool operator==(const GlobalRecord&) const = default;
    };

    // Over the calling thread's network namespace. The route monitor is opened on first use;
    // when it cannot be, the monitor stays without one and every read gives its empty result.
    static std::shared_ptr<PrimaryInterfaceMonitor> create();
    static std::shared_ptr<PrimaryInterfaceMonitor> create(Open open);

    PrimaryInterfaceMonitor(Private, Open open);

    void setListener(std::weak_ptr<PrimaryInterfaceListener> listener) override;
    void startMonitoring() override;
    void stopMonitoring() override;
    std::string primaryInterface() override;
    std::vector<std::string> excludedRouteInterfaces() override;
    bool isNonVPNInterface(const std::string& name) override;

    // None when no route leads out, or there is no route monitor.
    std::optional<GlobalRecord> globalRecord();

private:
    std::shared_ptr<platform::RouteMonitor> store();
    void rememberLinks(platform::RouteMonitor& monitor);
    std::map<int, platform::InterfaceInfo> knownLinks();
    std::optional<platform::InterfaceInfo> linkNamed(const std::string& name);
    static bool isNonVPN(const platform::InterfaceInfo& link);
    static bool isVPNLike(const platform::InterfaceInfo& link);
    void handleChange();

    const Open open_;
    const std::shared_ptr<platform::DispatchQueue> queue_;  // where changes are handled, one at a time

    std::mutex mutex_;
    bool opened_ = false;
    std::shared_ptr<platform::RouteMonitor> store_;
    std::map<int, platform::InterfaceInfo> links_;  // by index; vanished links keep their last entry
    std::weak_ptr<PrimaryInterfaceListener> listener_;
    std::string lastPrimaryInterface_;
    std::optional<GlobalRecord> lastRecord_;
    platform::RouteSubscription subscription_;
};

}  // namespace skyvet
