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
    const auto startsBefore = control.startsSent();
    sendStop();
    if (completion) completion();
    // A completion that began the next tunnel (a start stopping the one that was down) is past
    // this stop: its disconnected would reach the new attempt's observers as "off".
    if (control.startsSent() == startsBefore) control.setVPNStatus(tessary::VPNStatus::disconnected);
}

}  // namespace helper
