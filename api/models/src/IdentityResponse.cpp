/*
 * Converts two tokens and the user they come with to and from JSON, with all three keys required.
 */
#include "parlon/IdentityResponse.h"

namespace parlon {

IdentityResponse IdentityResponse::decode(const platform::json::DecodingContext& c) {
    // The nested user decodes itself, so a fault in its id fails this record too, under the path
    // user.id.
    return IdentityResponse{
        .accessToken = c.required<std::string>("accessToken"),
        .refreshToken = c.required<std::string>("refreshToken"),
        .user = c.required<User>("user"),
    };
}

void IdentityResponse::encode(platform::json::ObjectEncoder& e) const {
    e.field("accessToken", accessToken).field("refreshToken", refreshToken).field("user", user);
}

}  // namespace parlon
