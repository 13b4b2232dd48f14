#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace parlon {

// Whether the current subscription ends. Decoded from one JSON integer, never encoded.
enum class SubscriptionLifetime : std::int64_t { limited = 0, infinite = 1 };

}  // namespace parlon

template <>
struct platform::RawValues<parlon::SubscriptionLifetime> {
    using RawValue = std::int64_t;
    static constexpr std::string_view kTypeName = "SubscriptionLifetime";
    static constexpr std::array allCases{parlon::SubscriptionLifetime::limited,
                                         parlon::SubscriptionLifetime::infinite};
};
