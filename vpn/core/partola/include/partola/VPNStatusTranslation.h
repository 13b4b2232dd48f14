#pragma once

#include "platform/systemvpn/SystemVPNStatus.h"
#include "tessary/VPNStatus.h"

namespace partola {

// The VPN status of the same name as the system VPN manager's status. A number the manager does
// not define (it comes from another process) is logged and read as invalid.
tessary::VPNStatus vpnStatus(platform::SystemVPNStatus status);

}  // namespace partola
