#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace sorvex::V2RaySettings {

// The core's own resolver ("dns"): fixed answers, servers to ask, and the tag of its traffic.
struct DNS {
    struct Server {
        std::string address{};
        std::uint16_t port = 0;
        std::vector<std::string> domains{};

        static Server decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    std::optional<std::map<std::string, std::string>> hosts{};
    std::optional<std::vector<Server>> servers{};
    std::optional<std::string> clientIP{};
    std::string tag{};

    static DNS decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings
