/*
 * Reads and writes a Shadowsocks outbound, whose settings object wraps a list of servers. An
 * outbound comes either from create, with no document at all, or from decode, which reads settings
 * and then passes the same context to the Outbound base for the common keys.
 */
#include "sorvex/ShadowsocksOutbound.h"

namespace sorvex::V2RaySettings {

ShadowsocksOutbound::Server ShadowsocksOutbound::Server::decode(const platform::json::DecodingContext& c) {
    // A server needs method, password, address and port. The port is a 16-bit unsigned number, so
    // its range is 0 to 65535, and it is written as a JSON number, not as text.
    return Server{
        .email = c.optional<std::string>("email"),
        .method = c.required("method", decodeEnumeration<CryptMethod>),
        .password = c.required<std::string>("password"),
        .level = c.optional<std::int64_t>("level"),
        .ota = c.optional<bool>("ota"),
        .address = c.required<std::string>("address"),
        .port = c.required<std::uint16_t>("port"),
    };
}

void ShadowsocksOutbound::Server::encode(platform::json::ObjectEncoder& e) const {
    // Email, level and ota vanish from the output when unset, yet an ota of false is still
    // written, because false is a value and not an absence.
    e.field("email", email)
        .field("method", encoded(method))
        .field("password", password)
        .field("level", level)
        .field("ota", ota)
        .field("address", address)
        .field("port", port);
}

ShadowsocksOutbound::Settings ShadowsocksOutbound::Settings::decode(
    const platform::json::DecodingContext& c) {
    return Settings{.servers = c.requiredArray<Server>("servers")};
}

void ShadowsocksOutbound::Settings::encode(platform::json::ObjectEncoder& e) const {
    e.field("servers", servers);
}

std::shared_ptr<ShadowsocksOutbound> ShadowsocksOutbound::create() {
    return std::make_shared<ShadowsocksOutbound>(Passkey{});
}

std::shared_ptr<ShadowsocksOutbound> ShadowsocksOutbound::decode(const platform::json::DecodingContext& c) {
    auto settings = c.required<Settings>("settings");
    return std::make_shared<ShadowsocksOutbound>(Passkey{}, std::move(settings), c);
}

// Without a document to read from, the protocol is fixed here and settings_ keeps its default
// state.
ShadowsocksOutbound::ShadowsocksOutbound(Passkey key) : Outbound(key, ProtocolType::shadowsocks) {}

ShadowsocksOutbound::ShadowsocksOutbound(Passkey key, Settings settings,
                                         const platform::json::DecodingContext& c)
    : Outbound(key, c), settings_(std::move(settings)) {}

void ShadowsocksOutbound::encode(platform::json::ObjectEncoder& e) const {
    // Common keys go out ahead of settings, an order the golden text of the proxy document depends
    // on.
    Outbound::encode(e);
    e.field("settings", settings_);
}

}  // namespace sorvex::V2RaySettings
