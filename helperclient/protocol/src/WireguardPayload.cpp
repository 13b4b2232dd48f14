/*
 * Converts WireGuard peers and configurations to and from JSON objects tagged with a class name,
 * and renders them as text with the private and preshared keys masked. The configuration functions
 * call the peer functions for each entry, so one bad peer refuses the whole configuration.
 * Decoding goes from the class tag to the field types and then to the required fields. Encoding
 * makes no such checks: a peer without an endpoint encodes, but the result does not decode.
 */
#include "helper/protocol/WireguardPayload.h"

#include <algorithm>

#include "platform/describe/Describe.h"

namespace helper::protocol {

namespace {

constexpr std::string_view kClassKey = "$class";

using Json = nlohmann::ordered_json;

// Shows whether a key is set without showing its text.
std::string maskedOptional(const std::optional<std::string>& key) {
    return key ? "Optional(" + std::string(kMaskedKey) + ")" : "nil";
}

// Reads one optional member into `out`; false when it is there with the wrong type.
bool readString(const Json& object, std::string_view key, std::optional<std::string>& out) {
    const auto found = object.find(key);
    // Absence counts as success and leaves `out` unset; the decoders test later whether the field
    // was required.
    if (found == object.end()) return true;
    // A JSON null is a wrong type here, not an absent field.
    if (!found->is_string()) return false;
    out = found->get<std::string>();
    return true;
}

bool readStrings(const Json& object, std::string_view key, std::optional<std::vector<std::string>>& out) {
    const auto found = object.find(key);
    if (found == object.end()) return true;
    if (!found->is_array()) return false;
    // Collected aside, so `out` is set only once every entry has proved to be a string. An empty
    // array gives a set but empty list, which differs from an absent one.
    std::vector<std::string> values;
    for (const auto& entry : *found) {
        if (!entry.is_string()) return false;
        values.push_back(entry.get<std::string>());
    }
    out = std::move(values);
    return true;
}

// Both decoders call this before any other lookup, so the readers above work on a real object. A
// missing or non-string tag is refused like a wrong name.
bool hasClass(const Json& object, std::string_view name) {
    if (!object.is_object()) return false;
    const auto found = object.find(kClassKey);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == name;
}

}  // namespace

// Ends without a newline, so the configuration can join peers with ", " inside its brackets. The
// public key is printed in full.
std::string MLWireguardPeer::description() const {
    return " publicKey: " + publicKey + "\n allowedIPs: " + platform::describe(allowedIPs) +
           "\n endpoint: " + platform::describe(endpoint) + "\n presharedKey: " + maskedOptional(presharedKey);
}

std::string MLWireguardConfiguration::description() const {
    std::string peerText = "nil";
    if (peers) {
        // A set but empty list prints "[]", an unset one "nil".
        peerText = "[";
        for (std::size_t index = 0; index < peers->size(); ++index) {
            if (index > 0) peerText += ", ";
            peerText += (*peers)[index].description();
        }
        peerText += "]";
    }
    return " privateKey: " + std::string(kMaskedKey) + "\n listenPort: " + platform::describe(listenPort) +
           "\n fwMark: " + platform::describe(fwMark) + "\n peers: " + peerText +
           "\n address: " + platform::describe(address) + "\n dns: " + platform::describe(dns) + "\n";
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// in the output.
Json encode(const MLWireguardPeer& peer) {
    Json object = Json::object();
    object[kClassKey] = MLWireguardPeer::kClassName;
    object["publicKey"] = peer.publicKey;
    if (peer.allowedIPs) object["allowedIPs"] = *peer.allowedIPs;
    if (peer.endpoint) object["endpoint"] = *peer.endpoint;
    // Written even when 0, unlike the optional fields. The wider signed type holds the full range,
    // so 65535 stays 65535.
    object["persistentKeepAlive"] = static_cast<std::int32_t>(peer.persistentKeepAlive);
    if (peer.presharedKey) object["presharedKey"] = *peer.presharedKey;
    return object;
}

Json encode(const MLWireguardConfiguration& configuration) {
    Json object = Json::object();
    object[kClassKey] = MLWireguardConfiguration::kClassName;
    object["privateKey"] = configuration.privateKey;
    if (configuration.listenPort) object["listenPort"] = *configuration.listenPort;
    if (configuration.fwMark) object["fwMark"] = *configuration.fwMark;
    // An empty list is written as [] and an unset one leaves the key out; decoding keeps that
    // difference.
    if (configuration.peers) {
        Json peers = Json::array();
        for (const auto& peer : *configuration.peers) peers.push_back(encode(peer));
        object["peers"] = std::move(peers);
    }
    if (configuration.address) object["address"] = *configuration.address;
    if (configuration.dns) object["dns"] = *configuration.dns;
    return object;
}

std::expected<MLWireguardPeer, std::string> decodePeer(const Json& object) {
    if (!hasClass(object, MLWireguardPeer::kClassName)) return std::unexpected("not an MLWireguardPeer");
    MLWireguardPeer peer;
    // The struct's own field is a plain string, which cannot tell a missing key from an empty one.
    // An empty string passes the check below.
    std::optional<std::string> publicKey;
    if (!readString(object, "publicKey", publicKey) || !readStrings(object, "allowedIPs", peer.allowedIPs) ||
        !readString(object, "endpoint", peer.endpoint) || !readString(object, "presharedKey", peer.presharedKey)) {
        return std::unexpected("peer field of the wrong type");
    }
    // Without the key the field keeps its default 0. The mask turns 65541 (0x10005) into 5, and -1
    // into 65535.
    if (const auto keepAlive = object.find("persistentKeepAlive"); keepAlive != object.end()) {
        if (!keepAlive->is_number_integer()) return std::unexpected("peer field of the wrong type");
        // A 32-bit integer on the wire, of which the low 16 bits are kept.
        peer.persistentKeepAlive = static_cast<std::uint16_t>(keepAlive->get<std::int64_t>() & 0xFFFF);
    }
    // Presence is tested after the types, so an object with a numeric endpoint and no publicKey
    // reports the wrong type.
    if (!publicKey) return std::unexpected("peer without publicKey");
    if (!peer.allowedIPs) return std::unexpected("peer without allowedIPs");
    if (!peer.endpoint) return std::unexpected("peer without endpoint");
    peer.publicKey = std::move(*publicKey);
    return peer;
}

std::expected<MLWireguardConfiguration, std::string> decodeConfiguration(const Json& object) {
    if (!hasClass(object, MLWireguardConfiguration::kClassName)) return std::unexpected("not an MLWireguardConfiguration");
    MLWireguardConfiguration configuration;
    std::optional<std::string> privateKey;
    if (!readString(object, "privateKey", privateKey) || !readString(object, "listenPort", configuration.listenPort) ||
        !readString(object, "fwMark", configuration.fwMark) || !readString(object, "address", configuration.address) ||
        !readStrings(object, "dns", configuration.dns)) {
        return std::unexpected("configuration field of the wrong type");
    }
    if (const auto peers = object.find("peers"); peers != object.end()) {
        if (!peers->is_array()) return std::unexpected("configuration field of the wrong type");
        std::vector<MLWireguardPeer> decoded;
        for (const auto& entry : *peers) {
            // An entry that is no object fails the class test in decodePeer, so no separate check
            // is needed.
            auto peer = decodePeer(entry);
            // The first failure ends the decoding, and the peer's message is passed on without its
            // position in the list.
            if (!peer) return std::unexpected(peer.error());
            decoded.push_back(std::move(*peer));
        }
        configuration.peers = std::move(decoded);
    }
    // When both required fields are missing, the address is the one reported.
    if (!configuration.address) return std::unexpected("configuration without address");
    if (!privateKey) return std::unexpected("configuration without privateKey");
    configuration.privateKey = std::move(*privateKey);
    return configuration;
}

}  // namespace helper::protocol
