#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helpertool/Validation.h"

namespace helpertool::tunnels {

// The DNS servers OpenVPN hands its up hook: the variables foreign_option_1, _2, … (until the
// first missing one) that read "dhcp-option DNS <address>" or "dhcp-option DNS6 <address>", in
// order; anything else, and any value that is no address, is left out.
std::vector<IPAddress> pushedDnsServers(
    const std::function<std::optional<std::string>(const std::string&)>& variable);

// The file the hook writes and the tunnel reads: one address a line.
std::string pushedDnsText(const std::vector<IPAddress>& servers);
std::vector<IPAddress> parsePushedDns(std::string_view text);

// The tunnel's DNS servers: the configuration's own first, in order (the DNS-guard addresses the
// back-end appends), then the pushed ones not already listed.
std::vector<IPAddress> openVPNDnsOrder(const std::vector<IPAddress>& configured,
                                       const std::vector<IPAddress>& pushed);

// The helper program's `openvpn-up <file>` mode, run by OpenVPN as its up hook: writes the pushed
// DNS servers of its environment to the root-only file, and the host route to the server beside it
// (serverRouteFile), and exits 0 (a failed write gives 1, which OpenVPN treats as a failed start).
int runOpenVPNUpHook(const std::filesystem::path& file);

}  // namespace helpertool::tunnels
