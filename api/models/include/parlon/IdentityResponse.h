#pragma once

#include <string>
#include <string_view>

#include "parlon/User.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The sign-in answer: both tokens and the user. A secret: no text form; the tokens go only to
// the secret store.
struct IdentityResponse {
    static constexpr std::string_view kTypeName = "IdentityResponse";

    std::string accessToken;
    std::string refreshToken;
    User user;

    static IdentityResponse decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
