#pragma once

#include <memory>

#include "platform/systemvpn/SystemVPNManager.h"

namespace partola {

// A back-end that drives a system VPN manager, which it holds.
class VPNManagerHolder {
public:
    virtual ~VPNManagerHolder() = default;

    // Never null.
    virtual std::shared_ptr<platform::SystemVPNManager> manager() const = 0;
};

}  // namespace partola
