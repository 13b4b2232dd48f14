/*
 * Reads and writes a SOCKS outbound as four nested levels: the outbound holds settings, settings
 * hold servers, and a server holds users. Decoding an object pulls in the level below it, so a bad
 * user makes the whole outbound fail to decode.
 */
#include "sorvex/SocksOutbound.h"

namespace sorvex::V2RaySettings {

SocksOutbound::Server::User SocksOutbound::Server::User::decode(const platform::json::DecodingContext& c) {
    // Unlike the account of the SOCKS inbound, a user here also carries a level, and it must be
    // present.
    return User{
        .user = c.required<std::string>("user"),
        .pass = c.required<std::string>("pass"),
        .level = c.required<std::int64_t>("level"),
    };
}

void SocksOutbound::Server::User::encode(platform::json::ObjectEncoder& e) const {
    e.field("user", user).field("pass", pass).field("level", level);
}

SocksOutbound::Server SocksOutbound::Server::decode(const platform::json::DecodingContext& c) {
    // The users key is required even for a server without logins, which needs an empty array.
    return Server{
        .address = c.required<std::string>("address"),
        .port = c.required<std::uint16_t>("port"),
        .users = c.requiredArray<User>("users"),
    };
}

void SocksOutbound::Server::encode(platform::json::ObjectEncoder& e) const {
    e.field("address", address).field("port", port).field("users", users);
}

SocksOutbound::Settings SocksOutbound::Settings::decode(const platform::json::DecodingContext& c) {
    return Settings{.servers = c.requiredArray<Server>("servers")};
}

void SocksOutbound::Settings::encode(platform::json::ObjectEncoder& e) const { e.field("servers", servers); }

std::shared_ptr<SocksOutbound> SocksOutbound::decode(const platform::json::DecodingContext& c) {
    auto settings = c.required<Settings>("settings");
    // Settings are moved into the new object, while the context is passed on for the base to read
    // the common keys.
    return std::make_shared<SocksOutbound>(Passkey{}, std::move(settings), c);
}

SocksOutbound::SocksOutbound(Passkey key, Settings settings, const platform::json::DecodingContext& c)
    : Outbound(key, c), settings_(std::move(settings)) {}

void SocksOutbound::encode(platform::json::ObjectEncoder& e) const {
    // The base call comes first because fields appear in the order they are added.
    Outbound::encode(e);
    e.field("settings", settings_);
}

}  // namespace sorvex::V2RaySettings
