#pragma once

#include <cstdint>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// When the location list last changed, in the backend's own unit.
struct LocationTimestamp {
    static constexpr std::string_view kTypeName = "LocationTimestamp";

    double timestamp = 0;
    std::int64_t userId = 0;

    static LocationTimestamp decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
