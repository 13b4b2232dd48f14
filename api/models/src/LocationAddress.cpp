/*
 * Converts a region and its address to and from JSON; both are required text, and the address
 * format is not checked here.
 */
#include "parlon/LocationAddress.h"

namespace parlon {

LocationAddress LocationAddress::decode(const platform::json::DecodingContext& c) {
    return LocationAddress{
        .region = c.required<std::string>("region"),
        .address = c.required<std::string>("address"),
    };
}

void LocationAddress::encode(platform::json::ObjectEncoder& e) const {
    e.field("region", region).field("address", address);
}

}  // namespace parlon
