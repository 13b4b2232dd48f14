/*
 * Turns each refusal reason into a fixed text through one switch. The returned views point at
 * string literals, so they stay valid for the whole run and callers need not copy them.
 */
#include "acctora/AuthorizationError.h"

namespace acctora {

std::string_view description(AuthorizationError error) {
    // Without a default branch, a compiler with switch warnings enabled can point out a reason
    // that was added without a text.
    switch (error) {
        case AuthorizationError::emailAndPasswordEmpty: return "authorization.error.empty_fields";
        case AuthorizationError::emailEmpty: return "authorization.error.empty_email";
        case AuthorizationError::passwordEmpty: return "authorization.error.empty_password";
        case AuthorizationError::incorrectEmail: return "authorization.error.incorrect_email";
        case AuthorizationError::wrongEmail: return "authorization.error.wrong_email";
        case AuthorizationError::emailTaken: return "authorization.error.email_taken";
        case AuthorizationError::wrongPassword: return "authorization.error.wrong_password";
        case AuthorizationError::wrongPasswordOrEmail: return "authorization.error.wrong_fields";
        case AuthorizationError::incorrectPassword: return "authorization.error.incorrect_password";
        case AuthorizationError::longPassword: return "authorization.error.long_password";
        case AuthorizationError::wrongCode: return "otp.error.wrong_code";
        case AuthorizationError::codeNeeded: return "OTP verification is required.";
        case AuthorizationError::phoneCodeExpired: return "Verification code is expired, please resend code";
    }
    // Reached only by a value outside the enumeration, such as one cast from 99, which gets an
    // empty text.
    return {};
}

}  // namespace acctora
