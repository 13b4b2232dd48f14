#pragma once

#include <string>

namespace partola {

// How a back-end connects.
struct VPNPreferences {
    explicit VPNPreferences(bool shouldEnableGuardDNS) : shouldEnableGuardDNS(shouldEnableGuardDNS) {}

    // Resolve names through the server's guard-DNS list instead of its own DNS servers.
    bool shouldEnableGuardDNS;

    std::string description() const {
        return std::string("VPNPreferences(shouldEnableGuardDNS: ") + (shouldEnableGuardDNS ? "true" : "false") + ")";
    }

    friend bool operator==(const VPNPreferences&, const VPNPreferences&) = default;
};

}  // namespace partola
