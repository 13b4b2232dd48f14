#pragma once

#include <cstdint>

#include "tessary/Observer.h"
#include "tessary/ProxyStatus.h"

namespace sorvex {

// Told each change of the proxy module's status, in order.
class ProxyStatusObserver : public virtual tessary::Observer {
public:
    virtual void proxyStatusDidChange(tessary::ProxyStatus status) = 0;
    // The status with the connection attempt it belongs to (tessary/ConnectionAttempt.h).
    virtual void proxyAttemptStatusDidChange(tessary::ProxyStatus status, std::uint64_t /*attempt*/) {
        proxyStatusDidChange(status);
    }
};

}  // namespace sorvex
