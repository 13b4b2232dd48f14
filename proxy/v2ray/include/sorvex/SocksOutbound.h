#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/Outbound.h"

namespace sorvex::V2RaySettings {

// An outbound to upstream SOCKS servers. Nothing here makes one: it exists only as read from a
// document.
class SocksOutbound final : public Outbound {
public:
    struct Server {
        struct User {
            std::string user{};
            std::string pass{};
            std::int64_t level = 0;

            static User decode(const platform::json::DecodingContext& c);
            void encode(platform::json::ObjectEncoder& e) const;
        };

        std::string address{};
        std::uint16_t port = 0;
        std::vector<User> users{};

        static Server decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    struct Settings {
        std::vector<Server> servers{};

        static Settings decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    // Hides the base's `create`, which would make a base object under this class's name.
    static void create() = delete;
    // "settings" first, then the base keys of the same object.
    static std::shared_ptr<SocksOutbound> decode(const platform::json::DecodingContext& c);

    SocksOutbound(Passkey key, Settings settings, const platform::json::DecodingContext& c);

    const Settings& settings() const { return settings_; }
    void setSettings(Settings settings) { settings_ = std::move(settings); }

    void encode(platform::json::ObjectEncoder& e) const override;

private:
    Settings settings_{};
};

}  // namespace sorvex::V2RaySettings
