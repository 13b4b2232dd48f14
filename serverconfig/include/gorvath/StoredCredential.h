#pragma once

#include <string_view>

#include "parlon/Credential.h"
#include "platform/json/ObjectEncoder.h"

namespace gorvath {

// The JSON form in which the VPN credential is enciphered for storage: exactly "username" and
// "password", both always written. It is read back with the backend model's own decoding.
struct StoredCredential {
    static constexpr std::string_view kTypeName = "StoredCredential";

    const parlon::Credential& credential;

    void encode(platform::json::ObjectEncoder& e) const {
        e.field("username", credential.username).field("password", credential.password);
    }
};

}  // namespace gorvath
