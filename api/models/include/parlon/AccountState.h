#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parlon/IntegerEnumeration.h"

namespace parlon {

// Whether the account is usable, as the account record gives it. Decoded from one JSON integer, never
// encoded.
enum class AccountState : std::int64_t { disabled = 0, active = 1 };

template <>
struct IntegerEnumeration<AccountState> {
    static constexpr std::string_view kTypeName = "AccountState";
    static constexpr std::array allCases{AccountState::disabled, AccountState::active};
};

}  // namespace parlon
