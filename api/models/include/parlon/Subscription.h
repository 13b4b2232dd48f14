#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The subscription block inside the user record. The integers stay as the backend sends them;
// `today` is the backend's current time in the unit of the user's time stamps.
struct Subscription {
    static constexpr std::string_view kTypeName = "Subscription";

    std::string name;
    std::int64_t infinity = 0;
    std::int64_t today = 0;
    std::int64_t status = 0;
    std::int64_t startTime = 0;
    std::int64_t endTime = 0;

    static Subscription decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
