/*
 * Converts an event record to and from JSON, with snake_case keys for its two times.
 */
#include "parlon/Event.h"

namespace parlon {

Event Event::decode(const platform::json::DecodingContext& c) {
    return Event{
        .id = c.required<std::int64_t>("id"),
        .type = c.required<EventType>("type"),
        .name = c.required<std::string>("name"),
        .createdAt = c.required<std::int64_t>("created_at"),
        .expiredAt = c.required<std::int64_t>("expired_at"),
    };
}

void Event::encode(platform::json::ObjectEncoder& e) const {
    // The type goes out as its raw integer, the bare form that EventType::decode reads back.
    e.field("id", id)
        .field("type", type.rawValue())
        .field("name", name)
        .field("created_at", createdAt)
        .field("expired_at", expiredAt);
}

}  // namespace parlon
