#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parlon/IntegerEnumeration.h"

namespace parlon {

// Whether the account's e-mail address still needs confirming. Decoded from one JSON integer, never encoded.
enum class EmailConfirmation : std::int64_t { required = 0, confirmed = 1 };

template <>
struct IntegerEnumeration<EmailConfirmation> {
    static constexpr std::string_view kTypeName = "EmailConfirmation";
    static constexpr std::array allCases{EmailConfirmation::required, EmailConfirmation::confirmed};
};

}  // namespace parlon
