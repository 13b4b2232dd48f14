#pragma once

#include "tessary/Observer.h"
#include "tessary/VPNStatus.h"

namespace tessary {

class VPNStatusObserver : public virtual Observer {
public:
    virtual void vpnStatusDidChange(VPNStatus status) = 0;
};

}  // namespace tessary
