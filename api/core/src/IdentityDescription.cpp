/*
 * Turns an identity response into text that shows the user's id and masks both tokens.
 */
#include "parlon/IdentityDescription.h"

namespace parlon {

std::string description(const IdentityResponse& identity) {
    return "IdentityResponse(accessToken: <masked>, refreshToken: <masked>, user: User(id: " +
           std::to_string(identity.user.id) + "))";
}

}  // namespace parlon
