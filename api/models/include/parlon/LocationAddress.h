#pragma once

#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The host address pinged to grade one region.
struct LocationAddress {
    static constexpr std::string_view kTypeName = "LocationAddress";

    std::string region;
    std::string address;

    static LocationAddress decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
