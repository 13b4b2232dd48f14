#pragma once

#include <chrono>
#include <string>

#include "helpertool/HelperConfig.h"

namespace helpertool::tunnels {

// The tunnels' interface names from helper.conf ("wireguard_interface", "openvpn_interface"),
// checked when the configuration is read; the kill switch lets them through by exactly these names.
inline constexpr const char* kDefaultWireguardInterface = "tavwg0";
inline constexpr const char* kDefaultOpenVPNInterface = "tavtun0";

std::string wireguardInterface(const HelperConfig& config);
std::string openvpnInterface(const HelperConfig& config);

// How long a start waits for its tunnel to come up: helper.conf's "tunnel_start_bound" (whole
// seconds), otherwise this. Past it the start ends with startBoundFailure as a fatal error.
inline constexpr std::chrono::seconds kDefaultTunnelStartBound{60};

std::chrono::seconds tunnelStartBound(const HelperConfig& config);
std::string startBoundFailure(std::chrono::seconds bound);

}  // namespace helpertool::tunnels
