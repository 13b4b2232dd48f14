/*
 * Reads and writes an object with the one key "token", which decode and encode must spell alike.
 */
#include "parlon/AccountAuthenticationToken.h"

namespace parlon {

AccountAuthenticationToken AccountAuthenticationToken::decode(const platform::json::DecodingContext& c) {
    return AccountAuthenticationToken{.token = c.required<std::string>("token")};
}

void AccountAuthenticationToken::encode(platform::json::ObjectEncoder& e) const { e.field("token", token); }

}  // namespace parlon
