#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parlon/SubscriptionLifetime.h"
#include "parlon/SubscriptionStatus.h"
#include "platform/json/DecodingContext.h"

namespace parlon {

// The user's current subscription. Decoded only. Its keys are not those of the user's
// subscription block: start and end come from "start_time" and "expiry_time", as floating point.
struct SubscriptionData {
    static constexpr std::string_view kTypeName = "SubscriptionData";

    std::int64_t id = 0;
    std::string name;
    double endTime = 0;
    double startTime = 0;
    SubscriptionStatus status = SubscriptionStatus::disabled;
    SubscriptionLifetime lifetime = SubscriptionLifetime::limited;

    static SubscriptionData decode(const platform::json::DecodingContext& c);
};

}  // namespace parlon
