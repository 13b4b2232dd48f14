#include "helper/TunnelStop.h"

namespace helper {

bool stopWaitsForHelper(tessary::VPNStatus status) {
    return status == tessary::VPNStatus::connected || status == tessary::VPNStatus::connecting;
}

void stopTunnel(VPNStatusControl& control, const std::function<void()>& sendStop, std::function<void()> completion) {
    if (completion && stopWaitsForHelper(control.vpnStatus())) {
        control.setVPNStatus(tessary::VPNStatus::disconnecting);
        control.on(tessary::VPNStatus::disconnected, std::move(completion));
        sendStop();
        return;
    }
    sendStop();
    if (completion) completion();
    control.setVPNStatus(tessary::VPNStatus::disconnected);
}

}  // namespace helper
