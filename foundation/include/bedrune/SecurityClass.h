#pragma once

#include <array>
#include <string_view>

namespace bedrune {

// The keychain's item class constants; each is the raw value of its SecurityClass case and the
// text of the "class" attribute.
inline constexpr std::string_view kSecClassGenericPassword = "genp";
inline constexpr std::string_view kSecClassInternetPassword = "inet";
inline constexpr std::string_view kSecClassCertificate = "cert";
inline constexpr std::string_view kSecClassKey = "keys";
inline constexpr std::string_view kSecClassIdentity = "idnt";

enum class SecurityClass { genericPassword, internetPassword, certificate, key, identity };

inline constexpr std::array<SecurityClass, 5> kSecurityClassAllCases = {
    SecurityClass::genericPassword, SecurityClass::internetPassword, SecurityClass::certificate,
    SecurityClass::key, SecurityClass::identity};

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

// Never fails: a text that matches none of the constants is a generic password.
constexpr SecurityClass securityClassFromRaw(std::string_view text) {
    for (const auto securityClass : kSecurityClassAllCases) {
        if (rawValue(securityClass) == text) return securityClass;
    }
    return SecurityClass::genericPassword;
}

}  // namespace bedrune
