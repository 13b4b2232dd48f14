#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parlon/AccountState.h"
#include "parlon/EmailConfirmation.h"
#include "platform/json/DecodingContext.h"

namespace parlon {

// The account record. Decoded only; a status or confirmation outside its enumeration fails it.
struct Account {
    static constexpr std::string_view kTypeName = "Account";

    std::int64_t id = 0;
    std::string username;
    std::string email;
    AccountState status = AccountState::disabled;
    EmailConfirmation emailConfirmation = EmailConfirmation::required;
    std::string referralLink;

    static Account decode(const platform::json::DecodingContext& c);
};

}  // namespace parlon
