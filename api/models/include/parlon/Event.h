#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parlon/EventType.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// One server event. The time stamps stay the integers the backend sends.
struct Event {
    static constexpr std::string_view kTypeName = "Event";

    // Sent back to complete the event.
    std::int64_t id = 0;
    EventType type;
    std::string name;
    std::int64_t createdAt = 0;
    std::int64_t expiredAt = 0;

    static Event decode(const platform::json::DecodingContext& c);
    // "type" is the kind's integer, so an unknown kind writes its own integer back.
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
