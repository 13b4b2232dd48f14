#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace parlon {

// Whether the current subscription is in force. Decoded from one JSON integer, never encoded.
enum class SubscriptionStatus : std::int64_t { disabled = 0, active = 1 };

}  // namespace parlon

template <>
struct platform::RawValues<parlon::SubscriptionStatus> {
    using RawValue = std::int64_t;
    static constexpr std::string_view kTypeName = "SubscriptionStatus";
    static constexpr std::array allCases{parlon::SubscriptionStatus::disabled,
                                         parlon::SubscriptionStatus::active};
};
