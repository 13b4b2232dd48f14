#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codrel/DefaultDispatcher.h"
#include "codrel/ExecutorConfiguration.h"
#include "codrel/MessageResponse.h"
#include "parlon/AuthorizationEndPoint.h"
#include "parlon/ExecutorState.h"
#include "parlon/IdentifiedMetadata.h"
#include "parlon/IdentityResponse.h"
#include "parlon/LoginWithPhoneInput.h"
#include "parlon/PhoneVerificationResponse.h"
#include "platform/error/Error.h"

namespace parlon {

// Sends the authorization routes to one authorization host. The backend client core rotates
// hosts by replacing the dispatcher (`makeDispatcher`, `setDispatcher`); started requests finish
// against the old host. Never retries, maps or logs.
class AuthorizationExecutor
    : public ExecutorState<std::shared_ptr<codrel::DefaultDispatcher<AuthorizationEndPoint>>> {
protected:
    struct Private {
        explicit Private() = default;
    };

public:
    using Dispatcher = codrel::DefaultDispatcher<AuthorizationEndPoint>;

    // For the configuration's domain; a domain that is not an http(s) URL gives `malformedURL`
    // ("Wrong api string").
    static std::expected<std::shared_ptr<AuthorizationExecutor>, platform::Error> create(
        const codrel::ExecutorConfiguration& configuration, const IdentifiedMetadata& metadata);

    AuthorizationExecutor(Private, codrel::TextDictionary metadata, std::optional<std::string> userAgent,
                          std::shared_ptr<Dispatcher> dispatcher, codrel::PinningMode pinningMode);
    virtual ~AuthorizationExecutor() = default;

    std::shared_ptr<Dispatcher> dispatcher() const { return dispatchers_.get(); }
    void setDispatcher(std::shared_ptr<Dispatcher> dispatcher) {
        dispatchers_.exchange(std::move(dispatcher));
    }

    // A dispatcher for another authorization domain with this executor's user agent and pinning
    // mode; the caller refuses the domain on an error.
    std::expected<std::shared_ptr<Dispatcher>, platform::Error> makeDispatcher(std::string_view domain) const;

    virtual Task login(const std::string& email, const std::string& password,
                       Completion<IdentityResponse> completion, ErrorHandler errorHandler);
    virtual Task register_(const std::string& email, const std::string& password,
                           Completion<IdentityResponse> completion, ErrorHandler errorHandler);
    // The completion may be absent.
    virtual Task logout(const std::string& accessToken, Completion<codrel::MessageResponse> completion,
                        ErrorHandler errorHandler);
    // The reset token goes into the path as one encoded segment; "." and ".." are refused before
    // anything is sent (the error handler hears `malformedURL` at once, and there is no task).
    virtual Task resetPassword(const std::string& resetToken, const std::string& newPassword,
                               Completion<codrel::MessageResponse> completion, ErrorHandler errorHandler);
    virtual Task forgotPassword(const std::string& email, Completion<codrel::MessageResponse> completion,
                                ErrorHandler errorHandler);
    virtual Task refreshToken(const std::string& refreshToken, Completion<IdentityResponse> completion,
                              ErrorHandler errorHandler);
    virtual Task otpCheck(const std::string& token, const std::string& code,
                          Completion<IdentityResponse> completion, ErrorHandler errorHandler);
    virtual Task otpRecover(const std::string& token, const std::string& code,
                            Completion<IdentityResponse> completion, ErrorHandler errorHandler);
    virtual Task verifyPhoneNumber(const std::string& phone, Completion<PhoneVerificationResponse> completion,
                                   ErrorHandler errorHandler);
    virtual Task loginWithPhone(const LoginWithPhoneInput& input, Completion<IdentityResponse> completion,
                                ErrorHandler errorHandler);

private:
    template <class T>
    Task send(const AuthorizationEndPoint& route, Completion<T> completion, ErrorHandler errorHandler);
};

}  // namespace parlon
