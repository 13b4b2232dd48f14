#pragma once

namespace bedrune {

// The default network path as the routing state shows it: satisfied while an up, non-loopback
// interface carries a default route (IPv4 or IPv6); the interface is the first such one.
struct ReachabilityPath {
    bool satisfied = false;
    int interfaceIndex = 0;
    bool wifi = false;
    bool wiredEthernet = false;

    bool operator==(const ReachabilityPath&) const = default;
};

}  // namespace bedrune
