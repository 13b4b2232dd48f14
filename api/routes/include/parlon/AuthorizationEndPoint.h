#pragma once

#include <optional>
#include <string>
#include <variant>

#include "codrel/EndPoint.h"
#include "parlon/LoginWithPhoneInput.h"

namespace parlon {

// The routes of an authorization host, all POST under /auth. A value made per call; its cases
// carry passwords and tokens and have no text form.
class AuthorizationEndPoint : public codrel::EndPoint {
public:
    struct Login {
        std::string email;
        std::string password;
        codrel::TextDictionary metadata;
    };
    struct Register {
        std::string email;
        std::string password;
        codrel::TextDictionary metadata;
    };
    struct Logout {
        std::string accessToken;
    };
    struct RefreshToken {
        std::string refreshToken;
        codrel::TextDictionary metadata;
    };
    struct ResetPassword {
        std::string resetToken;
        std::string password;
    };
    struct ForgotPassword {
        std::string email;
    };
    struct OtpCheck {
        std::string token;
        std::string code;
        codrel::TextDictionary metadata;
    };
    struct OtpRecover {
        std::string token;
        std::string code;
        codrel::TextDictionary metadata;
    };
    struct VerifyPhoneNumber {
        std::string phone;
    };
    struct LoginWithPhone {
        LoginWithPhoneInput input;
        codrel::TextDictionary metadata;
    };

    using Case = std::variant<Login, Register, Logout, RefreshToken, ResetPassword, ForgotPassword, OtpCheck,
                              OtpRecover, VerifyPhoneNumber, LoginWithPhone>;

    AuthorizationEndPoint(Case value) : value_(std::move(value)) {}

    const Case& value() const { return value_; }

    // For `ResetPassword`, "reset-password/" and the reset token as one percent-encoded segment:
    // the token comes from outside and must not reach another path.
    std::optional<std::string> path() const override;
    codrel::HTTPMethod method() const override { return codrel::HTTPMethod::post; }
    // "Authorization" only on `Logout`, `RefreshToken`, `OtpCheck` and `OtpRecover`.
    std::optional<codrel::TextDictionary> headers() const override;
    std::optional<nlohmann::json> bodyParameters() const override;

private:
    Case value_;
};

}  // namespace parlon
