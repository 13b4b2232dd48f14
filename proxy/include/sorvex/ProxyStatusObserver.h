#pragma once

#include "tessary/Observer.h"
#include "tessary/ProxyStatus.h"

namespace sorvex {

// Told the proxy module's status, as it holds when the call runs.
class ProxyStatusObserver : public virtual tessary::Observer {
public:
    virtual void proxyStatusDidChange(tessary::ProxyStatus status) = 0;
};

}  // namespace sorvex
