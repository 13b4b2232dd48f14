#include "helpertool/tunnels/OpenVPNDns.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>

#include "helpertool/tunnels/OpenVPNServerRoute.h"
#include "platform/files/AtomicFile.h"

namespace helpertool::tunnels {

namespace {

// More options than any server pushes; the hook stops reading there.
constexpr int kMaxForeignOptions = 1000;

}  // namespace

std::vector<IPAddress> pushedDnsServers(
    const std::function<std::optional<std::string>(const std::string&)>& variable) {
    std::vector<IPAddress> servers;
    for (int index = 1; index <= kMaxForeignOptions; ++index) {
        const auto value = variable("foreign_option_" + std::to_string(index));
        if (!value) break;
        std::string_view option = *value;
        const bool dns = option.starts_with("dhcp-option DNS ");
        const bool dns6 = option.starts_with("dhcp-option DNS6 ");
        if (!dns && !dns6) continue;
        option.remove_prefix(dns ? 16 : 17);
        const auto server = parseIPAddress(option);
        if (server && (dns || server->family == AF_INET6)) servers.push_back(*server);
    }
    return servers;
}

std::string pushedDnsText(const std::vector<IPAddress>& servers) {
    std::string text;
    for (const auto& server : servers) text += server.text + "\n";
    return text;
}

std::vector<IPAddress> parsePushedDns(std::string_view text) {
    std::vector<IPAddress> servers;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        if (const auto server = parseIPAddress(text.substr(0, newline))) servers.push_back(*server);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    }
    return servers;
}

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

int runOpenVPNUpHook(const std::filesystem::path& file) {
    if (!file.is_absolute()) return 1;
    const auto variable = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    if (const auto route = openVPNServerRoute(variable)) {
        if (!platform::writeFileAtomically(serverRouteFile(file), serverRouteText(*route), 0600)) return 1;
    }
    return platform::writeFileAtomically(file, pushedDnsText(pushedDnsServers(variable)), 0600) ? 0 : 1;
}

}  // namespace helpertool::tunnels
