#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The VPN server configurations of every region, one list per protocol. The one tolerant
// record: each list falls back to empty on its own when it does not decode.
struct ConfigsResponse {
    static constexpr std::string_view kTypeName = "ConfigsResponse";

    // The servers of one region for one protocol.
    struct Config {
        static constexpr std::string_view kTypeName = "Config";

        struct Server {
            static constexpr std::string_view kTypeName = "Server";

            std::string ipv4;
            std::string domain;
            std::vector<std::string> dns;
            std::optional<std::string> config;

            static Server decode(const platform::json::DecodingContext& c);
            void encode(platform::json::ObjectEncoder& e) const;
        };

        std::string region;
        std::vector<Server> items;

        static Config decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    std::vector<Config> udp;
    std::vector<Config> tcp;
    std::vector<Config> ipsec;
    // Under "wg", the raw value of the WireGuard configuration type.
    std::vector<Config> wireguard;

    // Fails only when the value is not an object.
    static ConfigsResponse decode(const platform::json::DecodingContext& c);
    // All four lists, empty ones included.
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
