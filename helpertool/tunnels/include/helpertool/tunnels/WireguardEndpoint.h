#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace helpertool::tunnels {

// A peer's endpoint: an IP literal or a host name (resolved later, within a bound), and a port
// of 1 to 65535.
struct WireguardEndpoint {
    std::string host;     // an IP literal as inet_ntop prints it, or a host name
    bool isLiteral = false;
    bool isIPv6 = false;
    std::uint16_t port = 0;

    // "host:port", an IPv6 literal in brackets: the form wg and the UAPI socket take.
    std::string text() const;
};

// Takes "IPv4:port", "[IPv6]:port", "host:port", and an IPv6 literal without brackets whose port
// follows the last colon (the back-end writes it so). Refuses anything else, port 0 included.
std::optional<WireguardEndpoint> parseWireguardEndpoint(std::string_view text);

}  // namespace helpertool::tunnels
