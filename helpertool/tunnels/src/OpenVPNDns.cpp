/*
 * Reads the DNS servers a server pushed out of numbered environment variables, and merges them
 * behind the configured ones without duplicates.
 */
#include "helpertool/tunnels/OpenVPNDns.h"

#include <sys/socket.h>

#include <algorithm>

namespace helpertool::tunnels {

namespace {

// More options than any server pushes; reading stops there.
constexpr int kMaxForeignOptions = 1000;

}  // namespace

// The variables are numbered from 1 without gaps, so the first missing number ends the list.
// Options of another kind, or whose address does not parse, are skipped.
std::vector<IPAddress> pushedDnsServers(
    const std::function<std::optional<std::string>(const std::string&)>& variable) {
    std::vector<IPAddress> servers;
    for (int index = 1; index <= kMaxForeignOptions; ++index) {
        const auto value = variable("foreign_option_" + std::to_string(index));
        if (!value) break;
        std::string_view option = *value;
        // The trailing space keeps DNS from matching DNS6. The prefixes are 16 and 17 characters
        // long, which is what is cut off below.
        const bool dns = option.starts_with("dhcp-option DNS ");
        const bool dns6 = option.starts_with("dhcp-option DNS6 ");
        if (!dns && !dns6) continue;
        option.remove_prefix(dns ? 16 : 17);
        const auto server = parseIPAddress(option);
        // The DNS form may carry either address family, DNS6 only IPv6.
        if (server && (dns || server->family == AF_INET6)) servers.push_back(*server);
    }
    return servers;
}

// Configured servers come first, and the first occurrence keeps its place. Addresses count as
// equal when their text is.
std::vector<IPAddress> openVPNDnsOrder(const std::vector<IPAddress>& configured,
                                       const std::vector<IPAddress>& pushed) {
    std::vector<IPAddress> servers;
    for (const auto* list : {&configured, &pushed}) {
        for (const auto& server : *list) {
            if (std::ranges::none_of(servers,
                                     [&](const IPAddress& known) { return known.text == server.text; })) {
                servers.push_back(server);
            }
        }
    }
    return servers;
}

}  // namespace helpertool::tunnels
