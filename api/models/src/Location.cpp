/*
 * Converts a location to and from JSON under keys equal to its member names. Both directions list
 * the same keys, so a new member has to be added to each.
 */
#include "parlon/Location.h"

namespace parlon {

Location Location::decode(const platform::json::DecodingContext& c) {
    // Reads run in the order written, which decides the fault reported when several keys are
    // wrong. Latitude, longitude and networkLoad are text, so "50.1" is accepted and the number
    // 50.1 is a type mismatch. Only via and target may be absent.
    return Location{
        .region = c.required<std::string>("region"),
        .name = c.required<std::string>("name"),
        .description = c.required<std::string>("description"),
        .priority = c.required<std::int64_t>("priority"),
        .countryCode = c.required<std::string>("countryCode"),
        .latitude = c.required<std::string>("latitude"),
        .longitude = c.required<std::string>("longitude"),
        .networkLoad = c.required<std::string>("networkLoad"),
        .type = c.required<std::int64_t>("type"),
        .via = c.optional<std::string>("via"),
        .target = c.optional<std::string>("target"),
    };
}

void Location::encode(platform::json::ObjectEncoder& e) const {
    e.field("region", region)
        .field("name", name)
        .field("description", description)
        .field("priority", priority)
        .field("countryCode", countryCode)
        .field("latitude", latitude)
        .field("longitude", longitude)
        .field("networkLoad", networkLoad)
        .field("type", type)
        .field("via", via)
        .field("target", target);
}

}  // namespace parlon
