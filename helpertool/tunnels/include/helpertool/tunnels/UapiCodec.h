#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpertool/Validation.h"
#include "pelorin/BaseKey.h"
#include "pelorin/PrivateKey.h"

namespace helpertool::tunnels {

// The helper's firewall mark on the tunnel's own packets; its routing and the kill switch rely on
// this one value, whatever a configuration asks.
inline constexpr std::uint32_t kWireguardMark = 51820;

struct UapiPeer {
    pelorin::BaseKey publicKey;
    std::optional<pelorin::BaseKey> presharedKey;
    std::string endpoint;  // WireguardEndpoint::text() of a resolved endpoint
    std::uint16_t persistentKeepAlive = 0;
    std::vector<CIDR> allowedIPs;
};

struct UapiConfiguration {
    pelorin::PrivateKey privateKey;
    std::optional<std::uint16_t> listenPort;
    std::vector<UapiPeer> peers;
};

// The one `set=1` request that configures the device: the keys in hex, the helper's mark, the
// peers replaced, a blank line at the end. The text holds the private key: the caller sends it
// over the root-only socket and wipes it (wipeText).
std::string uapiSetRequest(const UapiConfiguration& configuration);

// What the helper reads from a `get=1` answer: the errno line and the newest handshake of any
// peer. Every other line, the private key's among them, is skipped unread.
struct UapiState {
    std::optional<int> error;                // the answer's errno, none when it had no such line
    std::int64_t lastHandshakeSeconds = 0;   // 0 while no handshake has happened
};
UapiState parseUapiGetAnswer(std::string_view answer);

// Overwrites a text that held a key before it goes.
void wipeText(std::string& text);

}  // namespace helpertool::tunnels
