/*
 * Writes a WireGuard configuration as a UAPI set request, picks the error and the newest handshake
 * out of an answer, and overwrites secret text. Both directions use lines of key=value, and a
 * blank line ends the request. The request carries the private and preshared keys as readable hex,
 * so whoever builds one should pass it to wipeText once it is sent.
 */
#include "helpertool/tunnels/UapiCodec.h"

#include <openssl/crypto.h>

#include <charconv>
#include <span>

#include "platform/base/Hex.h"

namespace helpertool::tunnels {

namespace {

std::string hexOf(const pelorin::KeyBytes& bytes) {
    return platform::hexEncode(std::span<const std::uint8_t>(bytes.data(), bytes.size()), platform::HexCase::lower);
}

std::optional<std::int64_t> numberOf(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string uapiSetRequest(const UapiConfiguration& configuration) {
    std::string request = "set=1\n";
    request += "private_key=" + hexOf(configuration.privateKey.bytes()) + "\n";
    request += "fwmark=" + std::to_string(kWireguardMark) + "\n";
    // An absent port leaves the line out, whereas port 0 is sent.
    if (configuration.listenPort) request += "listen_port=" + std::to_string(*configuration.listenPort) + "\n";
    request += "replace_peers=true\n";
    for (const auto& peer : configuration.peers) {
        // The public key opens a peer's section: the lines after it apply to that peer until the
        // next public key. It must come first, and the interface's own keys must come before all
        // peers.
        request += "public_key=" + hexOf(peer.publicKey.bytes()) + "\n";
        if (peer.presharedKey) request += "preshared_key=" + hexOf(peer.presharedKey->bytes()) + "\n";
        request += "endpoint=" + peer.endpoint + "\n";
        request += "persistent_keepalive_interval=" + std::to_string(peer.persistentKeepAlive) + "\n";
        request += "replace_allowed_ips=true\n";
        for (const auto& cidr : peer.allowedIPs) request += "allowed_ip=" + cidr.text() + "\n";
    }
    request += "\n";
    return request;
}

UapiState parseUapiGetAnswer(std::string_view answer) {
    UapiState state;
    while (!answer.empty()) {
        const auto end = answer.find('\n');
        const std::string_view line = answer.substr(0, end);
        // A last line without a line end is still read; the rest is then set empty, which ends the
        // loop.
        answer = end == std::string_view::npos ? std::string_view() : answer.substr(end + 1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        if (key == "errno") {
            if (const auto value = numberOf(line.substr(equals + 1))) state.error = static_cast<int>(*value);
        } else if (key == "last_handshake_time_sec") {
            // Each peer reports its own time and the newest wins: 0, 1700 and 1650 give 1700.
            if (const auto value = numberOf(line.substr(equals + 1)); value && *value > state.lastHandshakeSeconds) {
                state.lastHandshakeSeconds = *value;
            }
        }
    }
    return state;
}

void wipeText(std::string& text) {
    // OPENSSL_cleanse is not optimised away as a plain memset may be. It must come before clear,
    // after which the size is 0 and nothing would be overwritten.
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace helpertool::tunnels
