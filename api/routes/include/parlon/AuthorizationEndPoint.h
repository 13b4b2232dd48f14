#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "codrel/EndPoint.h"
#include "parlon/LoginWithPhoneInput.h"
#include "platform/error/Error.h"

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
    // The reset token becomes one encoded path segment. Encoding cannot turn "." or ".." into
    // data: URL layers fold them, and the new password would reach another route. Such a token
    // never makes a route.
    class ResetPassword {
    public:
        // `malformedURL` for "." and "..".
        static std::expected<ResetPassword, platform::Error> make(std::string resetToken,
                                                                  std::string password);

        const std::string& resetToken() const { return resetToken_; }
        const std::string& password() const { return password_; }

    private:
        ResetPassword(std::string resetToken, std::string password)
            : resetToken_(std::move(resetToken)), password_(std::move(password)) {}

        std::string resetToken_;
        std::string password_;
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
