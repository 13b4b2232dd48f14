#pragma once

#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The answer to a phone verification request. A secret (the verification token): no text
// form. Both durations are the backend's numbers, in its unit; an integer is read as a double.
struct PhoneVerificationResponse {
    static constexpr std::string_view kTypeName = "PhoneVerificationResponse";

    std::string token;
    std::string phone;
    double nextRequestTimeout = 0;
    // Under "tokenTtl".
    double tokenTTL = 0;

    static PhoneVerificationResponse decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
