#pragma once

#include "partola/VPNManagerHolder.h"

namespace partola {

// A back-end that lets the system VPN manager connect or disconnect by itself.
class VPNOnDemandConfigurable : public virtual VPNManagerHolder {
public:
    // One rule for any interface, connecting or disconnecting; on-demand on only for connect;
    // the manager enabled. Nothing is saved: the caller saves.
    virtual void setupConnectRule(bool connect);
};

}  // namespace partola
