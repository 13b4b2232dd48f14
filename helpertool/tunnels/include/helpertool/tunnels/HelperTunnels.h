#pragma once

#include <memory>

#include "helpertool/TunnelController.h"

namespace helpertool::tunnels {

// The helper program's tunnels: WireGuard and OpenVPN, at most one of them at a time. A start of
// either kind first stops a running tunnel of either kind. Starts and stops run in order on one
// serial queue of their own, so the command queue never waits for a tunnel.
std::unique_ptr<TunnelController> makeHelperTunnels(const TunnelContext& context);

}  // namespace helpertool::tunnels
