#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "helpertool/Validation.h"
#include "helpertool/tunnels/OpenVPNConfigParser.h"

namespace helpertool::tunnels {

// A configuration whose every directive is on the allowlist, its arguments in the helper's own
// printing (addresses reprinted, inline blocks rebuilt from their checked PEM lines).
struct OpenVPNClientConfig {
    std::vector<OpenVPNDirective> directives;
    // The configuration's own `dhcp-option DNS` and `DNS6` addresses, in order.
    std::vector<IPAddress> dnsServers;
};

// Parses the text and checks each directive against the allowlist; the error is the refusal text
// ("unsupported directive: <name>", never an argument; "invalid configuration: …" when the text
// does not parse, or when it lacks `client` (or `tls-client` with `pull`) or an inline `<ca>`).
std::expected<OpenVPNClientConfig, std::string> checkOpenVPNConfig(std::string_view text);

// The file OpenVPN reads: each checked directive with every argument quoted again, then
// `redirect-gateway def1 ipv6` and `block-ipv6`, so that IPv6 either goes into the tunnel or is
// blocked. The received text itself never reaches OpenVPN.
std::string writeOpenVPNConfig(const OpenVPNClientConfig& config);

// The allowed directive names and inline blocks, in the allowlist's order.
std::vector<std::string_view> openVPNAllowedDirectives();

}  // namespace helpertool::tunnels
