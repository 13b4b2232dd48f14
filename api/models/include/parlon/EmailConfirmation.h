#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace parlon {

// Whether the account's e-mail address still needs confirming. Decoded from one JSON integer, never encoded.
enum class EmailConfirmation : std::int64_t { required = 0, confirmed = 1 };

}  // namespace parlon

template <>
struct platform::RawValues<parlon::EmailConfirmation> {
    using RawValue = std::int64_t;
    static constexpr std::string_view kTypeName = "EmailConfirmation";
    static constexpr std::array allCases{parlon::EmailConfirmation::required,
                                         parlon::EmailConfirmation::confirmed};
};
