#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// A location as the default values and the plain location list give it. Coordinates and
// network load are texts on the wire, not numbers.
struct Location {
    static constexpr std::string_view kTypeName = "Location";

    std::string region;
    std::string name;
    std::string description;
    std::int64_t priority = 0;
    std::string countryCode;
    std::string latitude;
    std::string longitude;
    std::string networkLoad;
    std::int64_t type = 0;
    std::optional<std::string> via;
    std::optional<std::string> target;

    static Location decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
