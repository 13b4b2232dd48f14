/*
 * Reads a username and password pair from one object; both keys are required.
 */
#include "parlon/Credential.h"

namespace parlon {

Credential Credential::decode(const platform::json::DecodingContext& c) {
    return Credential{
        .username = c.required<std::string>("username"),
        .password = c.required<std::string>("password"),
    };
}

}  // namespace parlon
