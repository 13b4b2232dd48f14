#pragma once

#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"

namespace parlon {

// The VPN user name and password issued to the signed-in account. A secret: decoded only, and
// with no text form.
struct Credential {
    static constexpr std::string_view kTypeName = "Credential";

    std::string username;
    std::string password;

    static Credential decode(const platform::json::DecodingContext& c);
};

}  // namespace parlon
