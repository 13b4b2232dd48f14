/*
 * Builds a region from a Location or from JSON, and writes it back under keys equal to its member
 * names.
 */
#include "parlon/Region.h"

namespace parlon {

Region Region::init(const Location& location) {
    // The id is the region code behind a fixed prefix, so "de-fra" becomes "2.de-fra". The name
    // doubles as the only phrase, and via and target stay empty even if the location has them.
    return Region{
        .name = location.name,
        .region = location.region,
        .countryCode = location.countryCode,
        .id = "2." + location.region,
        .phrases = {location.name},
        .type = location.type,
        .via = {},
        .target = {},
    };
}

Region Region::decode(const platform::json::DecodingContext& c) {
    // Unlike in Location, via and target are required here.
    return Region{
        .name = c.required<std::string>("name"),
        .region = c.required<std::string>("region"),
        .countryCode = c.required<std::string>("countryCode"),
        .id = c.required<std::string>("id"),
        .phrases = c.requiredArray<std::string>("phrases"),
        .type = c.required<std::int64_t>("type"),
        .via = c.required<std::string>("via"),
        .target = c.required<std::string>("target"),
    };
}

void Region::encode(platform::json::ObjectEncoder& e) const {
    e.field("name", name)
        .field("region", region)
        .field("countryCode", countryCode)
        .field("id", id)
        .field("phrases", phrases)
        .field("type", type)
        .field("via", via)
        .field("target", target);
}

}  // namespace parlon
