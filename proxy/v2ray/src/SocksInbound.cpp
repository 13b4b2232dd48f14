/*
 * Reads and writes a SOCKS inbound, with its login method, optional accounts and UDP switch held
 * in a nested settings object. It can be built in code from settings and a port, or decoded from
 * JSON, where the base reads the port and the other common keys itself.
 */
#include "sorvex/SocksInbound.h"

namespace sorvex::V2RaySettings {

SocksInbound::Account SocksInbound::Account::decode(const platform::json::DecodingContext& c) {
    // Separate statements fix the order of the two reads; as constructor arguments they could run
    // in either order.
    auto user = c.required<std::string>("user");
    auto pass = c.required<std::string>("pass");
    return Account(std::move(user), std::move(pass));
}

void SocksInbound::Account::encode(platform::json::ObjectEncoder& e) const {
    e.field("user", user_).field("pass", pass_);
}

SocksInbound::Settings SocksInbound::Settings::decode(const platform::json::DecodingContext& c) {
    // Only auth and udp are required, so settings with noauth and UDP on are written as just those
    // two keys.
    return Settings{
        .auth = c.required("auth", decodeEnumeration<AuthMethod>),
        .accounts = c.optionalArray<Account>("accounts"),
        .udp = c.required<bool>("udp"),
        .ip = c.optional<std::string>("ip"),
        .userLevel = c.optional<std::uint64_t>("userLevel"),
    };
}

void SocksInbound::Settings::encode(platform::json::ObjectEncoder& e) const {
    e.field("auth", encoded(auth))
        .field("accounts", accounts)
        .field("udp", udp)
        .field("ip", ip)
        .field("userLevel", userLevel);
}

std::shared_ptr<SocksInbound> SocksInbound::create(Settings settings, std::string port) {
    // The port is text here, and it is written as a JSON string such as "1080".
    return std::make_shared<SocksInbound>(Passkey{}, std::move(settings), std::move(port));
}

std::shared_ptr<SocksInbound> SocksInbound::decode(const platform::json::DecodingContext& c) {
    auto settings = c.required<Settings>("settings");
    return std::make_shared<SocksInbound>(Passkey{}, std::move(settings), c);
}

SocksInbound::SocksInbound(Passkey key, Settings settings, std::string port)
    : Inbound(key, std::move(port), ProtocolType::socks), settings_(std::move(settings)) {}

SocksInbound::SocksInbound(Passkey key, Settings settings, const platform::json::DecodingContext& c)
    : Inbound(key, c), settings_(std::move(settings)) {}

void SocksInbound::encode(platform::json::ObjectEncoder& e) const {
    // Running the base first keeps settings as the last key of the inbound.
    Inbound::encode(e);
    e.field("settings", settings_);
}

}  // namespace sorvex::V2RaySettings
