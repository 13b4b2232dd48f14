#pragma once

#include <string>
#include <string_view>

#include "bedrune/JSONCoding.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The verification token and the one-time code of a phone sign-in. A secret: no text form.
struct LoginWithPhoneInput {
    static constexpr std::string_view kTypeName = "LoginWithPhoneInput";

    std::string token;
    std::string code;

    // Exactly "token" and "code", for the phone sign-in body.
    bedrune::JSONDictionary encode() const;

    static LoginWithPhoneInput decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
