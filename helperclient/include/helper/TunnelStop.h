#pragma once

#include <functional>

#include "helper/HelperControls.h"

namespace helper {

// Whether a stop waits for the helper's report of the stopped tunnel: it is up or coming up.
bool stopWaitsForHelper(tessary::VPNStatus status);

// The stop of a tunnel the helper runs, the same for every kind. Without a completion the status
// becomes disconnected at once. With one while the tunnel is up or coming up, the status becomes
// disconnecting and the completion runs once, at the next disconnected; it is registered before
// `sendStop` so that a fast report cannot pass it by. Otherwise the completion runs at once and
// then the status becomes disconnected, unless the completion sent the next tunnel's start.
void stopTunnel(VPNStatusControl& control, const std::function<void()>& sendStop, std::function<void()> completion);

}  // namespace helper
