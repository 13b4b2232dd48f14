/*
 * Converts a token and code to and from JSON, with one encode returning a dictionary and the other
 * filling an encoder.
 */
#include "parlon/LoginWithPhoneInput.h"

namespace parlon {

bedrune::JSONDictionary LoginWithPhoneInput::encode() const {
    // The keys here must match those in the other encode and in decode.
    return bedrune::JSONDictionary{{"token", token}, {"code", code}};
}

LoginWithPhoneInput LoginWithPhoneInput::decode(const platform::json::DecodingContext& c) {
    return LoginWithPhoneInput{
        .token = c.required<std::string>("token"),
        .code = c.required<std::string>("code"),
    };
}

void LoginWithPhoneInput::encode(platform::json::ObjectEncoder& e) const {
    e.field("token", token).field("code", code);
}

}  // namespace parlon
