/*
 * Converts the answer to a phone verification request to and from JSON, with both durations held
 * as floating point.
 */
#include "parlon/PhoneVerificationResponse.h"

namespace parlon {

PhoneVerificationResponse PhoneVerificationResponse::decode(const platform::json::DecodingContext& c) {
    // The key is spelled tokenTtl although the member is tokenTTL, and a key in the member's
    // spelling would not be found.
    return PhoneVerificationResponse{
        .token = c.required<std::string>("token"),
        .phone = c.required<std::string>("phone"),
        .nextRequestTimeout = c.required<double>("nextRequestTimeout"),
        .tokenTTL = c.required<double>("tokenTtl"),
    };
}

void PhoneVerificationResponse::encode(platform::json::ObjectEncoder& e) const {
    e.field("token", token)
        .field("phone", phone)
        .field("nextRequestTimeout", nextRequestTimeout)
        .field("tokenTtl", tokenTTL);
}

}  // namespace parlon
