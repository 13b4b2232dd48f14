#pragma once

#include <cstdint>

#include "tessary/Observer.h"
#include "tessary/VPNStatus.h"

namespace tessary {

class VPNStatusObserver : public virtual Observer {
public:
    virtual void vpnStatusDidChange(VPNStatus status) = 0;
    // The status with the connection attempt it belongs to (see ConnectionAttempt.h), for an
    // observer that must tell a replaced tunnel's reports from its successor's.
    virtual void vpnAttemptStatusDidChange(VPNStatus status, std::uint64_t /*attempt*/) {
        vpnStatusDidChange(status);
    }
};

}  // namespace tessary
