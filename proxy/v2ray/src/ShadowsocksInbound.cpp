/*
 * Reads and writes a Shadowsocks inbound, made of the common inbound keys plus a settings object.
 * Decoding reads settings first, then lets the Inbound base take its own keys from the same
 * context.
 */
#include "sorvex/ShadowsocksInbound.h"

namespace sorvex::V2RaySettings {

ShadowsocksInbound::Settings ShadowsocksInbound::Settings::decode(const platform::json::DecodingContext& c) {
    // A document must give the six keys here, including email, level and ota, which the outbound
    // server treats as optional.
    return Settings{
        .email = c.required<std::string>("email"),
        .method = c.required("method", decodeEnumeration<CryptMethod>),
        .password = c.required<std::string>("password"),
        .level = c.required<std::int64_t>("level"),
        .ota = c.required<bool>("ota"),
        .network = c.required("network", decodeEnumeration<Network>),
    };
}

void ShadowsocksInbound::Settings::encode(platform::json::ObjectEncoder& e) const {
    e.field("email", email)
        .field("method", encoded(method))
        .field("password", password)
        .field("level", level)
        .field("ota", ota)
        .field("network", encoded(network));
}

std::shared_ptr<ShadowsocksInbound> ShadowsocksInbound::decode(const platform::json::DecodingContext& c) {
    auto settings = c.required<Settings>("settings");
    // make_shared needs a constructor it can reach, so the Passkey is made here and passed on to
    // the base.
    return std::make_shared<ShadowsocksInbound>(Passkey{}, std::move(settings), c);
}

ShadowsocksInbound::ShadowsocksInbound(Passkey key, Settings settings,
                                       const platform::json::DecodingContext& c)
    : Inbound(key, c), settings_(std::move(settings)) {}

void ShadowsocksInbound::encode(platform::json::ObjectEncoder& e) const {
    // The base writes first so that the common keys come before settings in the output.
    Inbound::encode(e);
    e.field("settings", settings_);
}

}  // namespace sorvex::V2RaySettings
