/*
 * Builds and serialises the freedom outbound, adding a "settings" object to the keys handled by
 * Outbound. An instance comes either from create, with fresh base values, or from decode, which
 * takes both parts from one JSON object.
 */
#include "sorvex/FreedomOutbound.h"

namespace sorvex::V2RaySettings {

FreedomOutbound::Settings FreedomOutbound::Settings::decode(const platform::json::DecodingContext& c) {
    return Settings{
        .domainStrategy = c.optional("domainStrategy", decodeEnumeration<DomainStrategy>),
        .redirect = c.required<std::string>("redirect"),
        .userLevel = c.optional<std::int64_t>("userLevel"),
    };
}

void FreedomOutbound::Settings::encode(platform::json::ObjectEncoder& e) const {
    e.field("domainStrategy", encoded(domainStrategy))
        .field("redirect", redirect)
        .field("userLevel", userLevel);
}

std::shared_ptr<FreedomOutbound> FreedomOutbound::create(Settings settings) {
    return std::make_shared<FreedomOutbound>(Passkey{}, std::move(settings));
}

std::shared_ptr<FreedomOutbound> FreedomOutbound::decode(const platform::json::DecodingContext& c) {
    // Settings are read before the constructor reads the base keys from the same c, so a fault
    // here is met before one in, say, "tag".
    auto settings = c.required<Settings>("settings");
    return std::make_shared<FreedomOutbound>(Passkey{}, std::move(settings), c);
}

FreedomOutbound::FreedomOutbound(Passkey key, Settings settings)
    : Outbound(key, ProtocolType::freedom), settings_(std::move(settings)) {}

// The base takes its protocol from the document; only the other constructor sets it to freedom
// itself.
FreedomOutbound::FreedomOutbound(Passkey key, Settings settings, const platform::json::DecodingContext& c)
    : Outbound(key, c), settings_(std::move(settings)) {}

void FreedomOutbound::encode(platform::json::ObjectEncoder& e) const {
    // The base call writes the shared keys into the same object, ahead of "settings"; without it
    // the outbound would have no protocol or tag.
    Outbound::encode(e);
    e.field("settings", settings_);
}

}  // namespace sorvex::V2RaySettings
