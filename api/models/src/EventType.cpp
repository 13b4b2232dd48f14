/*
 * Builds an EventType from a bare JSON integer rather than from an object.
 */
#include "parlon/EventType.h"

namespace parlon {

EventType EventType::decode(const platform::json::DecodingContext& c) {
    return EventType(c.value<std::int64_t>());
}

}  // namespace parlon
