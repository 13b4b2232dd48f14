#pragma once

#include <string>

#include "helpertool/HelperConfig.h"

namespace helpertool::tunnels {

// The tunnels' interface names from helper.conf ("wireguard_interface", "openvpn_interface"),
// checked when the configuration is read; the kill switch lets them through by exactly these names.
inline constexpr const char* kDefaultWireguardInterface = "tavwg0";
inline constexpr const char* kDefaultOpenVPNInterface = "tavtun0";

std::string wireguardInterface(const HelperConfig& config);
std::string openvpnInterface(const HelperConfig& config);

}  // namespace helpertool::tunnels
