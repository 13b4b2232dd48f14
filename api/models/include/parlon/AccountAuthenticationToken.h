#pragma once

#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The token that opens the account's web pages. A secret: no text form.
struct AccountAuthenticationToken {
    static constexpr std::string_view kTypeName = "AccountAuthenticationToken";

    std::string token;

    static AccountAuthenticationToken decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
