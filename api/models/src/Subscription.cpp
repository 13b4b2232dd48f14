/*
 * Converts a subscription record to and from JSON, keeping status and infinity as plain integers
 * without mapping them to cases.
 */
#include "parlon/Subscription.h"

namespace parlon {

Subscription Subscription::decode(const platform::json::DecodingContext& c) {
    // Times must be whole numbers here: a startTime of 1.5 fails as corrupted data, whereas
    // SubscriptionData accepts it.
    return Subscription{
        .name = c.required<std::string>("name"),
        .infinity = c.required<std::int64_t>("infinity"),
        .today = c.required<std::int64_t>("today"),
        .status = c.required<std::int64_t>("status"),
        .startTime = c.required<std::int64_t>("startTime"),
        .endTime = c.required<std::int64_t>("endTime"),
    };
}

void Subscription::encode(platform::json::ObjectEncoder& e) const {
    e.field("name", name)
        .field("infinity", infinity)
        .field("today", today)
        .field("status", status)
        .field("startTime", startTime)
        .field("endTime", endTime);
}

}  // namespace parlon
