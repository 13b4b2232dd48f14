#pragma once

#include <memory>

#include "helpertool/HelperEvents.h"
#include "helpertool/TunnelController.h"

namespace helpertool {

// The tunnel controller of a helper built without tunnels: every start is refused through the
// refusal callbacks, so that a client never waits for a tunnel that cannot come.
std::unique_ptr<TunnelController> makeUnavailableTunnels(HelperEvents& events);

}  // namespace helpertool
