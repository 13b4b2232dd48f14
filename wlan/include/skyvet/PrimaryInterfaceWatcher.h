#pragma once

#include <memory>
#include <string>
#include <vector>

#include "skyvet/PrimaryInterfaceListener.h"

namespace skyvet {

// What the Wi-Fi module needs of the primary-interface watcher (PrimaryInterfaceMonitor).
class PrimaryInterfaceWatcher {
public:
    virtual ~PrimaryInterfaceWatcher() = default;

    virtual void setListener(std::weak_ptr<PrimaryInterfaceListener> listener) = 0;
    virtual void startMonitoring() = 0;
    virtual void stopMonitoring() = 0;
    // The interface that carries the traffic; empty when there is none.
    virtual std::string primaryInterface() = 0;
    // While a VPN carries the traffic: the physical interfaces that carry what bypasses it.
    virtual std::vector<std::string> excludedRouteInterfaces() = 0;
    // Whether the interface is a physical one (wired, Wi-Fi, veth, bridge, …) rather than a VPN's
    // or the loopback, judged by its kind.
    virtual bool isNonVPNInterface(const std::string& name) = 0;
};

}  // namespace skyvet
