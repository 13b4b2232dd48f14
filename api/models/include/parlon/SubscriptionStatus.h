#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parlon/IntegerEnumeration.h"

namespace parlon {

// Whether the current subscription is in force. Decoded from one JSON integer, never encoded.
enum class SubscriptionStatus : std::int64_t { disabled = 0, active = 1 };

template <>
struct IntegerEnumeration<SubscriptionStatus> {
    static constexpr std::string_view kTypeName = "SubscriptionStatus";
    static constexpr std::array allCases{SubscriptionStatus::disabled, SubscriptionStatus::active};
};

}  // namespace parlon
