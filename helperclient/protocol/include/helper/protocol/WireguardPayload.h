#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helper::protocol {

// The mask that stands for a key in the payloads' descriptions.
inline constexpr std::string_view kMaskedKey = "<masked>";

// One WireGuard peer. The client may leave `allowedIPs` and `endpoint` unset (a server that names
// none); they are omitted when encoding, and a peer without them does not decode.
struct MLWireguardPeer {
    static constexpr std::string_view kClassName = "MLWireguardPeer";

    std::string publicKey;
    std::optional<std::vector<std::string>> allowedIPs;
    std::optional<std::string> endpoint;
    std::uint16_t persistentKeepAlive = 0;
    std::optional<std::string> presharedKey;

    // Lines " publicKey: …", " allowedIPs: …", " endpoint: …", " presharedKey: …"; the key masked.
    std::string description() const;
};

// One WireGuard interface with its peers. `address` may be unset in the client (it is omitted);
// a configuration without it does not decode.
struct MLWireguardConfiguration {
    static constexpr std::string_view kClassName = "MLWireguardConfiguration";

    std::string privateKey;
    std::optional<std::string> listenPort;
    std::optional<std::string> fwMark;
    std::optional<std::vector<MLWireguardPeer>> peers;
    std::optional<std::string> address;
    std::optional<std::vector<std::string>> dns;

    // One line per field, ending with a newline; the private key masked.
    std::string description() const;
};

// Objects with "$class" first and the coder keys in declaration order; absent fields omitted.
nlohmann::ordered_json encode(const MLWireguardPeer& peer);
nlohmann::ordered_json encode(const MLWireguardConfiguration& configuration);

// Reads every key, then refuses the object when its class is not the one named, a required
// field is missing, or a field has the wrong type; the error names the reason, never a key's
// value. A keep-alive beyond 16 bits keeps its low 16 bits.
std::expected<MLWireguardPeer, std::string> decodePeer(const nlohmann::ordered_json& object);
std::expected<MLWireguardConfiguration, std::string> decodeConfiguration(const nlohmann::ordered_json& object);

}  // namespace helper::protocol
