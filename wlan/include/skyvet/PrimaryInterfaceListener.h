#pragma once

#include <string>
#include <vector>

namespace skyvet {

// Hears that the interface carrying the traffic changed (or its route did), with the interfaces
// that carry what bypasses a VPN.
class PrimaryInterfaceListener {
public:
    virtual ~PrimaryInterfaceListener() = default;
    virtual void primaryInterfaceDidChange(const std::string& from, const std::string& to,
                                           const std::vector<std::string>& excludedRouteInterfaces) = 0;
};

}  // namespace skyvet
