#pragma once

#include <array>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace bedrune {

// The keychain's item class constants; each is the raw value of its SecurityClass case and the
// text of the "class" attribute.
inline constexpr std::string_view kSecClassGenericPassword = "genp";
inline constexpr std::string_view kSecClassInternetPassword = "inet";
inline constexpr std::string_view kSecClassCertificate = "cert";
inline constexpr std::string_view kSecClassKey = "keys";
inline constexpr std::string_view kSecClassIdentity = "idnt";

enum class SecurityClass { genericPassword, internetPassword, certificate, key, identity };

constexpr std::string_view rawValue(SecurityClass securityClass) {
    switch (securityClass) {
        case SecurityClass::genericPassword:
            return kSecClassGenericPassword;
        case SecurityClass::internetPassword:
            return kSecClassInternetPassword;
        case SecurityClass::certificate:
            return kSecClassCertificate;
        case SecurityClass::key:
            return kSecClassKey;
        case SecurityClass::identity:
            return kSecClassIdentity;
    }
    return kSecClassGenericPassword;
}

}  // namespace bedrune

template <>
struct platform::RawValues<bedrune::SecurityClass> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "SecurityClass";
    static constexpr std::array allCases{bedrune::SecurityClass::genericPassword,
                                         bedrune::SecurityClass::internetPassword, bedrune::SecurityClass::certificate,
                                         bedrune::SecurityClass::key, bedrune::SecurityClass::identity};
};

namespace bedrune {

// The class an item's "class" text names. Never fails: a text that matches none of the constants
// is a generic password.
constexpr SecurityClass securityClassFromRaw(std::string_view text) {
    return platform::fromRaw<SecurityClass>(text).value_or(SecurityClass::genericPassword);
}

}  // namespace bedrune
