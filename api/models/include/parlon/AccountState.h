#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace parlon {

// Whether the account is usable, as the account record gives it. Decoded from one JSON integer, never
// encoded.
enum class AccountState : std::int64_t { disabled = 0, active = 1 };

}  // namespace parlon

template <>
struct platform::RawValues<parlon::AccountState> {
    using RawValue = std::int64_t;
    static constexpr std::string_view kTypeName = "AccountState";
    static constexpr std::array allCases{parlon::AccountState::disabled, parlon::AccountState::active};
};
