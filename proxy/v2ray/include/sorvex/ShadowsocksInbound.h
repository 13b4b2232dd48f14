#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/CryptMethod.h"
#include "sorvex/Inbound.h"
#include "sorvex/Network.h"

namespace sorvex::V2RaySettings {

// A Shadowsocks listener. Nothing here makes one: it exists only as read from a document.
class ShadowsocksInbound final : public Inbound {
public:
    // Every member is always written and required.
    struct Settings {
        std::string email{};
        CryptMethod method = CryptMethod::chacha20ietfpoly1305;
        std::string password{};
        std::int64_t level = 0;
        bool ota = false;
        Network network = Network::udpAndTCP;

        static Settings decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    // Hides the base's `create`, which would make a base object under this class's name.
    static void create() = delete;
    // "settings" first, then the base keys of the same object.
    static std::shared_ptr<ShadowsocksInbound> decode(const platform::json::DecodingContext& c);

    ShadowsocksInbound(Passkey key, Settings settings, const platform::json::DecodingContext& c);

    const Settings& settings() const { return settings_; }
    void setSettings(Settings settings) { settings_ = std::move(settings); }

    void encode(platform::json::ObjectEncoder& e) const override;

private:
    Settings settings_{};
};

}  // namespace sorvex::V2RaySettings
