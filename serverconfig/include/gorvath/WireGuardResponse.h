#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace gorvath {

// A VPN server's answer to a WireGuard session start: its key, where to reach it, and the
// client's tunnel address. Every member is required; other members beside "data" are ignored.
struct WireGuardResponse {
    static constexpr std::string_view kTypeName = "WireGuardResponse";

    struct Data {
        static constexpr std::string_view kTypeName = "Data";

        std::string publicKey;
        std::string endpoint;
        std::int64_t port = 0;
        std::vector<std::string> dns;
        std::string address;

        static Data decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    Data data;

    static WireGuardResponse decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace gorvath
