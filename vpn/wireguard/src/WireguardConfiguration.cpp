/*
 * Turns a server record and the user's preferences into the one-peer record the helper runs.
 * makeWireguardConfiguration checks the server first and only then builds the peer, whose endpoint
 * text comes from wireguardEndpoint, which brackets a bare IPv6 literal. Nothing here keeps state
 * between calls.
 */
#include "grelwin/WireguardConfiguration.h"

#include <arpa/inet.h>

#include <vector>

namespace grelwin {

namespace {

constexpr std::uint16_t kPersistentKeepAlive = 25;

bool isIPv6Literal(std::string_view text) {
    // inet_pton needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string terminated(text);
    in6_addr address{};
    return inet_pton(AF_INET6, terminated.c_str(), &address) == 1;
}

bool isPresent(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::string wireguardEndpoint(std::string_view host, std::int64_t port) {
    std::string endpoint;
    // Host "::1" with port 51820 gives "[::1]:51820"; "[::1]" does not parse as an address, so its
    // own brackets stay and none are added.
    if (isIPv6Literal(host)) {
        endpoint.append("[").append(host).append("]");
    } else {
        endpoint.append(host);
    }
    return endpoint + ":" + std::to_string(port);
}

std::optional<helper::MLWireguardConfiguration> makeWireguardConfiguration(const partola::VPNServerInfo& server,
                                                                           const partola::VPNPreferences& preferences,
                                                                           std::string privateKey) {
    // The endpoint is dereferenced below, so this check has to come first; ports 1 and 65535
    // themselves pass.
    if (!isPresent(server.endpoint) || !isPresent(server.address) || server.port < 1 || server.port > 65535) {
        return std::nullopt;
    }
    helper::MLWireguardPeer peer;
    peer.publicKey = server.publicKey.value_or("");
    peer.endpoint = wireguardEndpoint(*server.endpoint, server.port);
    peer.allowedIPs = std::vector<std::string>{"0.0.0.0/0", "::/0"};
    peer.persistentKeepAlive = kPersistentKeepAlive;

    helper::MLWireguardConfiguration configuration;
    configuration.privateKey = std::move(privateKey);
    configuration.address = server.address;
    // No fallback to the other list: guard DNS on means only the filtering servers.
    const auto& dns = preferences.shouldEnableGuardDNS ? server.dnsGuard : server.dns;
    configuration.dns = dns.value_or(std::vector<std::string>{});
    configuration.peers = std::vector<helper::MLWireguardPeer>{std::move(peer)};
    return configuration;
}

}  // namespace grelwin
