/*
 * Gives account refusals a closed set of reasons and lets each one travel as a generic platform
 * error. The ErrorTraits specialisation at the end supplies the domain, number and text for that,
 * and takes the text from the description function declared here.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace acctora {

// Why an account request was refused, before it was sent or by the backend.
enum class AuthorizationError {
    emailAndPasswordEmpty,
    emailEmpty,
    passwordEmpty,
    incorrectEmail,
    wrongEmail,
    emailTaken,
    wrongPassword,
    wrongPasswordOrEmail,
    incorrectPassword,
    longPassword,
    wrongCode,
    codeNeeded,
    phoneCodeExpired,
};

// The list is kept by hand while its length is deduced, so a reason added to the enumeration must
// be added here too.
inline constexpr std::array kAllAuthorizationErrors{
    AuthorizationError::emailAndPasswordEmpty, AuthorizationError::emailEmpty,
    AuthorizationError::passwordEmpty,         AuthorizationError::incorrectEmail,
    AuthorizationError::wrongEmail,            AuthorizationError::emailTaken,
    AuthorizationError::wrongPassword,         AuthorizationError::wrongPasswordOrEmail,
    AuthorizationError::incorrectPassword,     AuthorizationError::longPassword,
    AuthorizationError::wrongCode,             AuthorizationError::codeNeeded,
    AuthorizationError::phoneCodeExpired,
};

// Localisation keys, except the two English sentences of the code cases.
std::string_view description(AuthorizationError error);

}  // namespace acctora

template <>
struct platform::ErrorTraits<acctora::AuthorizationError> {
    static std::string domain(acctora::AuthorizationError) { return "Acctora.AuthorizationError"; }
    // The number is the enumerator's position counted from zero: emailEmpty is 1, phoneCodeExpired
    // is 12. Inserting or reordering reasons shifts the numbers of those that follow.
    static std::int64_t code(acctora::AuthorizationError error) { return static_cast<std::int64_t>(error); }
    static std::string description(acctora::AuthorizationError error) {
        return std::string(acctora::description(error));
    }
};
