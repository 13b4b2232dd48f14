/*
 * Gives an authorization error its localized text and tells which input it concerns. Both
 * functions go through platform::Error: the first wraps the enum in one, the second looks for the
 * enum inside one.
 */
#include "tavrin/AuthorizationErrorTexts.h"

#include "facetta/LocalizedError.h"

namespace tavrin {

std::string errorDescription(acctora::AuthorizationError error) {
    return facetta::localizedDescription(platform::Error::from(error)).toStdString();
}

std::optional<facetta::AuthorizationErrorReason> reason(const platform::Error& error) {
    using acctora::AuthorizationError;
    using Reason = facetta::AuthorizationErrorReason;
    const AuthorizationError* refusal = error.as<AuthorizationError>();
    // An error that holds some other type has no field to point at, so the caller gets an empty
    // result.
    if (refusal == nullptr) return std::nullopt;
    switch (*refusal) {
        case AuthorizationError::emailEmpty:
        case AuthorizationError::incorrectEmail:
        case AuthorizationError::wrongEmail:
        case AuthorizationError::emailTaken:
            return Reason::email;
        case AuthorizationError::passwordEmpty:
        case AuthorizationError::wrongPassword:
        case AuthorizationError::incorrectPassword:
        case AuthorizationError::longPassword:
            return Reason::password;
        case AuthorizationError::emailAndPasswordEmpty:
        case AuthorizationError::wrongPasswordOrEmail:
        case AuthorizationError::phoneCodeExpired:
            return Reason::emailAndPassword;
        case AuthorizationError::wrongCode:
        case AuthorizationError::codeNeeded:
            return Reason::locked;
    }
    // Reached by a value that matches no case above: the error is an authorization error, but
    // names no field.
    return std::nullopt;
}

}  // namespace tavrin
