#pragma once

#include <optional>

#include "partola/VPNProtocol.h"
#include "tessary/ConnectionProtocol.h"

namespace tavrin {

// The VPN core's protocol for the user's choice: udp, tcp and wg have their own; IKEv2 serves
// ipsec, and also the proxy and no choice at all (the core must start with some back-end).
partola::VPNProtocol vpnProtocol(std::optional<tessary::ConnectionProtocol> protocol);

}  // namespace tavrin
