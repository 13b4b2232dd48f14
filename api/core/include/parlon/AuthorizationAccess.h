#pragma once

#include <optional>
#include <string>

#include "codrel/MessageResponse.h"
#include "parlon/AccessCompletion.h"
#include "parlon/LoginWithPhoneInput.h"
#include "parlon/PhoneVerificationResponse.h"
#include "parlon/RequestsCancellable.h"
#include "parlon/User.h"

namespace parlon {

// Sign-in, registration, one-time codes, password reset and sign-out. The operations that answer
// with a user store the answer's tokens before their completion sees it.
class AuthorizationAccess : public virtual RequestsCancellable {
public:
    ~AuthorizationAccess() override = default;

    virtual RequestId login(const std::string& email, const std::string& password,
                            AccessCompletion<User> completion) = 0;
    virtual RequestId register_(const std::string& email, const std::string& password,
                                AccessCompletion<User> completion) = 0;
    // Sent with the refresh token; without a valid one the completion gets [userNotLoggedIn] and
    // nothing is sent. Always returns an identity.
    virtual std::optional<RequestId> resetPassword(const std::string& newPassword,
                                                   AccessCompletion<codrel::MessageResponse> completion) = 0;
    virtual RequestId forgotPassword(const std::string& email,
                                     AccessCompletion<codrel::MessageResponse> completion) = 0;
    // Sent with the one-time-password token of an earlier answer; without one the completion
    // gets [unknown] and nothing is sent.
    virtual RequestId otpCheck(const std::string& code, AccessCompletion<User> completion) = 0;
    virtual RequestId otpRecover(const std::string& code, AccessCompletion<User> completion) = 0;
    // Clears the tokens and tells the session observers; the backend hears of it only while a
    // valid refresh token exists.
    virtual void logout() = 0;
    virtual RequestId verifyPhoneNumber(const std::string& phoneNumber,
                                        AccessCompletion<PhoneVerificationResponse> completion) = 0;
    virtual RequestId loginWithPhone(const LoginWithPhoneInput& input, AccessCompletion<User> completion) = 0;
};

}  // namespace parlon
