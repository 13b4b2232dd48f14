/*
 * Works out the route to the VPN server that OpenVPN's own packets use, stores it as one line of
 * text and builds the ip arguments that delete it. serverRouteText and parseServerRoute mirror
 * each other: server, one blank, gateway, line end. Both ways of obtaining a route demand that the
 * two addresses share a family, so serverRouteRemoval can choose its options from the server
 * alone.
 */
#include "helpertool/tunnels/OpenVPNServerRoute.h"

#include <sys/socket.h>

namespace helpertool::tunnels {

std::optional<OpenVPNServerRoute> openVPNServerRoute(
    const std::function<std::optional<std::string>(const std::string&)>& variable) {
    // A pair with a missing, unparsable or mixed-family member does not end the search: the next
    // pair is tried.
    for (const auto& [serverName, gatewayName] :
         {std::pair{"trusted_ip", "route_net_gateway"}, std::pair{"trusted_ip6", "net_gateway_ipv6"}}) {
        const auto server = variable(serverName);
        const auto gateway = variable(gatewayName);
        if (!server || !gateway) continue;
        const auto serverAddress = parseIPAddress(*server);
        const auto gatewayAddress = parseIPAddress(*gateway);
        if (serverAddress && gatewayAddress && serverAddress->family == gatewayAddress->family) {
            return OpenVPNServerRoute{.server = *serverAddress, .gateway = *gatewayAddress};
        }
    }
    return std::nullopt;
}

std::filesystem::path serverRouteFile(const std::filesystem::path& folder) { return folder / "server-route"; }

std::string serverRouteText(const OpenVPNServerRoute& route) {
    return route.server.text + " " + route.gateway.text + "\n";
}

std::optional<OpenVPNServerRoute> parseServerRoute(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const auto server = parseIPAddress(text.substr(0, blank));
    const auto gateway = parseIPAddress(text.substr(blank + 1));
    if (!server || !gateway || server->family != gateway->family) return std::nullopt;
    return OpenVPNServerRoute{.server = *server, .gateway = *gateway};
}

std::vector<std::string> serverRouteRemoval(const OpenVPNServerRoute& route) {
    // The full-length prefix names the route to this one host, so an IPv4 server gives "/32" and
    // no wider route matches.
    const bool v4 = route.server.family == AF_INET;
    return {v4 ? "-4" : "-6",  "route", "del", route.server.text + (v4 ? "/32" : "/128"), "via",
            route.gateway.text};
}

}  // namespace helpertool::tunnels
