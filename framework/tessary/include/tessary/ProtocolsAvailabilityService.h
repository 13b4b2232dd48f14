#pragma once

#include <vector>

#include "tessary/ConnectionProtocol.h"

namespace tessary {

// Which protocols the application offers, in display order (the order of the cases). Nothing
// is excluded until the application says so; any thread may ask or change it.
class ProtocolsAvailabilityService {
public:
    static std::vector<ConnectionProtocol> vpnProtocols();
    static std::vector<ConnectionProtocol> proxyProtocols();

    static std::vector<ConnectionProtocol> excludedProtocols();
    static void setExcludedProtocols(std::vector<ConnectionProtocol> protocols);
};

}  // namespace tessary
