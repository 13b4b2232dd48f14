#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace sorvex::V2RaySettings {

// Limits per user level and the core's statistics switches ("policy"). Every member is always
// written and required.
struct Policy {
    struct Level {
        std::int64_t handshake = 0;
        std::int64_t connIdle = 0;
        std::int64_t uplinkOnly = 0;
        std::int64_t downlinkOnly = 0;
        bool statsUserUplink = false;
        bool statsUserDownlink = false;
        std::int64_t bufferSize = 0;

        static Level decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    struct System {
        bool statsInboundUplink = false;
        bool statsInboundDownlink = false;

        static System decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    // Keyed by the level's number as text ("0").
    std::map<std::string, Level> levels{};
    System system{};

    static Policy decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings
