#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helpertool/Validation.h"

namespace helpertool::tunnels {

// The DNS servers in OpenVPN's up environment: the variables foreign_option_1, _2, … (until the
// first missing one) that read "dhcp-option DNS <address>" or "dhcp-option DNS6 <address>", in
// order; anything else, and any value that is no address, is left out.
std::vector<IPAddress> pushedDnsServers(
    const std::function<std::optional<std::string>(const std::string&)>& variable);

// The tunnel's DNS servers: the configuration's own first, in order (the DNS-guard addresses the
// back-end appends), then the pushed ones not already listed.
std::vector<IPAddress> openVPNDnsOrder(const std::vector<IPAddress>& configured,
                                       const std::vector<IPAddress>& pushed);

}  // namespace helpertool::tunnels
