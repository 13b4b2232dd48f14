#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "acctora/AuthorizationError.h"
#include "platform/error/Error.h"

namespace acctora {

// The kind of request whose backend errors are translated.
enum class AuthorizationRequestKind {
    signIn,     // sign-in, phone sign-in, forgotten password
    signUp,     // sign-up
    codeCheck,  // one-time code check and recovery, phone code request
};

// Input checks before an account request is sent, and the translation of a backend answer's
// errors into one error for the screen that asked. Lengths count user-perceived characters.
class AuthorizationValidator {
public:
    static constexpr std::size_t passwordLengthMinimum = 8;
    static constexpr std::size_t passwordLengthMaximum = 50;
    static constexpr std::size_t otpCodeCount = 6;

    std::optional<AuthorizationError> validate(std::string_view email, std::string_view password) const;
    std::optional<AuthorizationError> validate(std::string_view email) const;

    // An AuthorizationError (as a platform error) when any backend item translates to one, else
    // the list's first error unchanged; none for an empty list.
    std::optional<platform::Error> error(const std::vector<platform::Error>& errors, AuthorizationRequestKind kind) const;
};

}  // namespace acctora
