#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parlon/IntegerEnumeration.h"

namespace parlon {

// Whether the current subscription ends. Decoded from one JSON integer, never encoded.
enum class SubscriptionLifetime : std::int64_t { limited = 0, infinite = 1 };

template <>
struct IntegerEnumeration<SubscriptionLifetime> {
    static constexpr std::string_view kTypeName = "SubscriptionLifetime";
    static constexpr std::array allCases{SubscriptionLifetime::limited, SubscriptionLifetime::infinite};
};

}  // namespace parlon
