/*
 * Converts a timestamp and user id to and from JSON; the timestamp may be fractional, while the id
 * must be an integer.
 */
#include "parlon/LocationTimestamp.h"

namespace parlon {

LocationTimestamp LocationTimestamp::decode(const platform::json::DecodingContext& c) {
    return LocationTimestamp{
        .timestamp = c.required<double>("timestamp"),
        .userId = c.required<std::int64_t>("user_id"),
    };
}

void LocationTimestamp::encode(platform::json::ObjectEncoder& e) const {
    e.field("timestamp", timestamp).field("user_id", userId);
}

}  // namespace parlon
