/*
 * Checks credentials before they are sent and reduces a backend's list of errors to the one a
 * screen can show. The validate overloads stop at the first rule broken, so the order of their
 * checks decides which reason is given. For answers, error translates each item according to the
 * kind of request, then picks or merges the results. The class keeps no state between calls.
 */
#include "acctora/AuthorizationValidator.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <variant>

#include "bedrune/TextExtensions.h"
#include "codrel/ErrorResponse.h"

namespace acctora {
namespace {

constexpr std::int64_t kLockedStatus = 423;

std::string lowercasedASCII(std::string_view text) {
    std::string lowered(text);
    // The parameter is unsigned because std::tolower is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// One error for the kind: an AuthorizationError, or none when the error passes unchanged.
std::optional<AuthorizationError> translated(const platform::Error& error, AuthorizationRequestKind kind) {
    const auto* item = error.as<codrel::ErrorResponse>();
    if (item == nullptr) return std::nullopt;
    // The status is tested before the name, so a locked answer that also names "password" still
    // asks for a code.
    if (item->status == kLockedStatus) return AuthorizationError::codeNeeded;
    if (!item->name) return std::nullopt;
    const std::string name = lowercasedASCII(*item->name);
    if (name == "email") {
        // The same field name means different things by request: at sign-in the address is wrong,
        // while for sign-up and code checks it is taken.
        return kind == AuthorizationRequestKind::signIn ? AuthorizationError::wrongEmail : AuthorizationError::emailTaken;
    }
    if (name == "password") {
        return kind == AuthorizationRequestKind::signIn ? AuthorizationError::wrongPassword
                                                        : AuthorizationError::incorrectPassword;
    }
    if (name == "locked") return AuthorizationError::codeNeeded;
    if (name == "code") return AuthorizationError::wrongCode;
    return std::nullopt;
}

}  // namespace

std::optional<AuthorizationError> AuthorizationValidator::validate(std::string_view email,
                                                                   std::string_view password) const {
    // The combined case comes first; after either single check it could not be reached.
    if (email.empty() && password.empty()) return AuthorizationError::emailAndPasswordEmpty;
    if (email.empty()) return AuthorizationError::emailEmpty;
    if (password.empty()) return AuthorizationError::passwordEmpty;
    if (!bedrune::isEmail(email)) return AuthorizationError::incorrectEmail;
    const std::size_t length = bedrune::graphemeCount(password);
    // Both limits are inclusive: 7 characters give incorrectPassword, 8 and 50 pass, and 51 give
    // longPassword.
    if (length < passwordLengthMinimum) return AuthorizationError::incorrectPassword;
    if (length > passwordLengthMaximum) return AuthorizationError::longPassword;
    return std::nullopt;
}

std::optional<AuthorizationError> AuthorizationValidator::validate(std::string_view email) const {
    if (email.empty()) return AuthorizationError::emailEmpty;
    if (!bedrune::isEmail(email)) return AuthorizationError::incorrectEmail;
    return std::nullopt;
}

std::optional<platform::Error> AuthorizationValidator::error(const std::vector<platform::Error>& errors,
                                                             AuthorizationRequestKind kind) const {
    if (errors.empty()) return std::nullopt;
    std::vector<AuthorizationError> kept;
    for (const auto& error : errors) {
        if (auto translatedError = translated(error, kind)) kept.push_back(*translatedError);
    }
    if (kept.empty()) return errors.front();
    const auto holds = [&kept](AuthorizationError wanted) { return std::ranges::find(kept, wanted) != kept.end(); };
    // The two may come in either order and need not be adjacent. Only sign-in can produce this
    // pair, since the other kinds translate the same names to emailTaken and incorrectPassword.
    if (holds(AuthorizationError::wrongPassword) && holds(AuthorizationError::wrongEmail)) {
        return platform::Error::from(AuthorizationError::wrongPasswordOrEmail);
    }
    // Backend order decides: at sign-up, "password" followed by "email" gives incorrectPassword,
    // and the second is dropped.
    return platform::Error::from(kept.front());
}

}  // namespace acctora
