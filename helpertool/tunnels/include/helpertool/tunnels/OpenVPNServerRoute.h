#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpertool/Validation.h"

namespace helpertool::tunnels {

// The host route OpenVPN adds to its server through the network's own gateway, so that the
// tunnel's packets go around the tunnel (redirect-gateway). OpenVPN deletes it when it ends
// cleanly; a killed OpenVPN leaves it. The tunnel records it from the environment OpenVPN reports
// when the tunnel is up, and the tunnel's end and the start after a crash delete it.
struct OpenVPNServerRoute {
    IPAddress server;
    IPAddress gateway;  // of the server's family
};

// From OpenVPN's up environment: `trusted_ip` with `route_net_gateway`, or `trusted_ip6` with
// `net_gateway_ipv6`. None when the server or its family's gateway is missing or no address.
std::optional<OpenVPNServerRoute> openVPNServerRoute(
    const std::function<std::optional<std::string>(const std::string&)>& variable);

// The file in the tunnel's folder that records it, and its one line "<server> <gateway>".
std::filesystem::path serverRouteFile(const std::filesystem::path& folder);
std::string serverRouteText(const OpenVPNServerRoute& route);
std::optional<OpenVPNServerRoute> parseServerRoute(std::string_view text);

// The `ip` arguments that delete that host route through that gateway, and nothing else.
std::vector<std::string> serverRouteRemoval(const OpenVPNServerRoute& route);

}  // namespace helpertool::tunnels
