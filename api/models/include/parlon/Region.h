#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parlon/Location.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// One region, the unit the user connects to. Every key is required; a non-empty `target`
// marks a double-VPN location.
struct Region {
    static constexpr std::string_view kTypeName = "Region";

    std::string name;
    // The region code that configurations and addresses refer to.
    std::string region;
    std::string countryCode;
    // The region's node in the catalogue's forest, and how the chosen location is kept.
    std::string id;
    std::vector<std::string> phrases;
    std::int64_t type = 0;
    std::string via;
    std::string target;

    // The ordinary region of a location: id "2." and the region code, the name as its only
    // phrase, no via and no target whatever the location holds.
    static Region init(const Location& location);

    static Region decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
