/*
 * Parses a WireGuard endpoint, host:port or [IPv6]:port, and writes it back as text. The host is
 * either an IP literal or a host name, which isLiteral tells apart; a name still has to be
 * resolved by the caller.
 */
#include "helpertool/tunnels/WireguardEndpoint.h"

#include <sys/socket.h>

#include "helpertool/Validation.h"

namespace helpertool::tunnels {

std::string WireguardEndpoint::text() const {
    const std::string shown = isIPv6 ? "[" + host + "]" : host;
    return shown + ":" + std::to_string(port);
}

std::optional<WireguardEndpoint> parseWireguardEndpoint(std::string_view text) {
    std::string_view host;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:80", close is 4: the host is the 3 characters from 1, and the port starts at
        // 6.
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // The last colon splits, so an IPv6 host without brackets keeps its own colons: "::1:80"
        // is read as host ::1 and port 80, and text() adds the brackets.
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    const auto number = parsePort(port);
    if (!number || *number == 0) return std::nullopt;
    WireguardEndpoint endpoint;
    endpoint.port = *number;
    if (const auto address = parseIPAddress(host)) {
        endpoint.host = address->text;
        endpoint.isLiteral = true;
        endpoint.isIPv6 = address->family == AF_INET6;
        // A bracketed form holds IPv6 only; an IPv4 literal needs none.
        if (text.starts_with('[') && !endpoint.isIPv6) return std::nullopt;
        return endpoint;
    }
    if (text.starts_with('[') || !isHostName(host)) return std::nullopt;
    endpoint.host = std::string(host);
    return endpoint;
}

}  // namespace helpertool::tunnels
