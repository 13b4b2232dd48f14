#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/CryptMethod.h"
#include "sorvex/Outbound.h"

namespace sorvex::V2RaySettings {

// The outbound that encrypts the proxied traffic for Shadowsocks servers.
class ShadowsocksOutbound final : public Outbound {
public:
    struct Server {
        std::optional<std::string> email{};
        CryptMethod method = CryptMethod::chacha20ietfpoly1305;
        std::string password{};
        std::optional<std::int64_t> level{};
        std::optional<bool> ota{};
        std::string address{};
        std::uint16_t port = 0;

        static Server decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    struct Settings {
        std::vector<Server> servers{};

        static Settings decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    // A new "shadowsocks" outbound with no servers, a new random tag and multiplexing off.
    static std::shared_ptr<ShadowsocksOutbound> create();
    // "settings" first, then the base keys of the same object.
    static std::shared_ptr<ShadowsocksOutbound> decode(const platform::json::DecodingContext& c);

    explicit ShadowsocksOutbound(Passkey key);
    ShadowsocksOutbound(Passkey key, Settings settings, const platform::json::DecodingContext& c);

    const Settings& settings() const { return settings_; }
    void setSettings(Settings settings) { settings_ = std::move(settings); }

    void encode(platform::json::ObjectEncoder& e) const override;

private:
    Settings settings_{};
};

}  // namespace sorvex::V2RaySettings
