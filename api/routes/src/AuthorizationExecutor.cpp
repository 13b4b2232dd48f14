/*
 * Turns account calls into typed routes and dispatches them to the auth base URL. create builds a
 * configuration, then a dispatcher from it, and yields an executor only if both succeed. The
 * public methods fill a route, adding the stored metadata where that route sends it, and pass it
 * with the caller's handlers to send, which asks for the dispatcher at call time. resetPassword
 * can also end early, when its token cannot form a path.
 */
#include "parlon/AuthorizationExecutor.h"

#include "ExecutorDispatch.h"
#include "parlon/AuthorizationConfiguration.h"

namespace parlon {

using Auth = AuthorizationEndPoint;
using codrel::MessageResponse;

namespace {

// A free function because create needs a dispatcher before an executor exists, while
// makeDispatcher needs one for an existing executor. Errors from the configuration are passed on
// unchanged.
std::expected<std::shared_ptr<AuthorizationExecutor::Dispatcher>, platform::Error> dispatcherFor(
    std::string_view domain, const std::optional<std::string>& userAgent, codrel::PinningMode pinningMode) {
    auto configuration = AuthorizationConfiguration::create(domain, userAgent, std::move(pinningMode));
    if (!configuration) return std::unexpected(std::move(configuration.error()));
    return AuthorizationExecutor::Dispatcher::create(std::move(*configuration));
}

}  // namespace

std::expected<std::shared_ptr<AuthorizationExecutor>, platform::Error> AuthorizationExecutor::create(
    const codrel::ExecutorConfiguration& configuration, const IdentifiedMetadata& metadata) {
    // The dispatcher comes first, so a bad domain returns its error and no half-built executor is
    // left.
    auto dispatcher = dispatcherFor(configuration.domain, configuration.userAgent, configuration.pinningMode);
    if (!dispatcher) return std::unexpected(std::move(dispatcher.error()));
    // The metadata is built once here and stored; later calls read it through metadata().
    return std::make_shared<AuthorizationExecutor>(Private(), metadata.build(), configuration.userAgent,
                                                   std::move(*dispatcher), configuration.pinningMode);
}

AuthorizationExecutor::AuthorizationExecutor(Private, codrel::TextDictionary metadata,
                                             std::optional<std::string> userAgent,
                                             std::shared_ptr<Dispatcher> dispatcher,
                                             codrel::PinningMode pinningMode)
    : ExecutorState(std::move(metadata), std::move(userAgent), std::move(pinningMode),
                    std::move(dispatcher)) {}

// Reuses the stored user agent and pinning mode, so a dispatcher for another domain differs in its
// base URL alone. It returns the result without installing it.
std::expected<std::shared_ptr<AuthorizationExecutor::Dispatcher>, platform::Error>
AuthorizationExecutor::makeDispatcher(std::string_view domain) const {
    return dispatcherFor(domain, userAgent(), pinningMode());
}

// T is deduced from the completion, so the response type in a public method's signature decides
// what the payload is decoded as. The owner name is used in the fatal message that detail::send
// raises when the dispatcher is null.
template <class T>
AuthorizationExecutor::Task AuthorizationExecutor::send(const AuthorizationEndPoint& route,
                                                        Completion<T> completion, ErrorHandler errorHandler) {
    return detail::send<T>(dispatcher(), route, std::move(completion), std::move(errorHandler),
                           "AuthorizationExecutor");
}

// Email and password go into the body together with the metadata, which wins on a shared key.
AuthorizationExecutor::Task AuthorizationExecutor::login(const std::string& email,
                                                         const std::string& password,
                                                         Completion<IdentityResponse> completion,
                                                         ErrorHandler errorHandler) {
    return send(Auth(Auth::Login{email, password, metadata()}), std::move(completion), std::move(errorHandler));
}

// The trailing underscore is needed because register is a reserved word in C++. The request
// differs from login in its path, not in its body.
AuthorizationExecutor::Task AuthorizationExecutor::register_(const std::string& email,
                                                             const std::string& password,
                                                             Completion<IdentityResponse> completion,
                                                             ErrorHandler errorHandler) {
    return send(Auth(Auth::Register{email, password, metadata()}), std::move(completion), std::move(errorHandler));
}

// The access token travels in the bearer header; the route has no body and takes no metadata.
AuthorizationExecutor::Task AuthorizationExecutor::logout(const std::string& accessToken,
                                                          Completion<MessageResponse> completion,
                                                          ErrorHandler errorHandler) {
    return send(Auth(Auth::Logout{accessToken}), std::move(completion), std::move(errorHandler));
}

// Unlike the other calls, this one can fail before a request is made. A token of "." or ".." is
// reported through the error handler, on the calling thread and before this method returns.
AuthorizationExecutor::Task AuthorizationExecutor::resetPassword(const std::string& resetToken,
                                                                 const std::string& newPassword,
                                                                 Completion<MessageResponse> completion,
                                                                 ErrorHandler errorHandler) {
    auto route = Auth::ResetPassword::make(resetToken, newPassword);
    if (!route) {
        // The handler may be empty, so it is tested before the call. No request was sent, hence
        // the two empty optionals.
        if (errorHandler) errorHandler(std::move(route.error()), std::nullopt, std::nullopt);
        // A null task means nothing was dispatched, so callers must check the result before using
        // it.
        return nullptr;
    }
    return send(Auth(std::move(*route)), std::move(completion), std::move(errorHandler));
}

// Sends the email alone: no bearer header and no metadata.
AuthorizationExecutor::Task AuthorizationExecutor::forgotPassword(const std::string& email,
                                                                  Completion<MessageResponse> completion,
                                                                  ErrorHandler errorHandler) {
    return send(Auth(Auth::ForgotPassword{email}), std::move(completion), std::move(errorHandler));
}

// The refresh token becomes the bearer header, and the metadata alone forms the body.
AuthorizationExecutor::Task AuthorizationExecutor::refreshToken(const std::string& refreshToken,
                                                                Completion<IdentityResponse> completion,
                                                                ErrorHandler errorHandler) {
    return send(Auth(Auth::RefreshToken{refreshToken, metadata()}), std::move(completion), std::move(errorHandler));
}

// The token goes into the bearer header, and the code into the body with the metadata.
AuthorizationExecutor::Task AuthorizationExecutor::otpCheck(const std::string& token, const std::string& code,
                                                            Completion<IdentityResponse> completion,
                                                            ErrorHandler errorHandler) {
    return send(Auth(Auth::OtpCheck{token, code, metadata()}), std::move(completion), std::move(errorHandler));
}

// Same header and body as otpCheck; the path "otp-recovery/" is what tells the two apart.
AuthorizationExecutor::Task AuthorizationExecutor::otpRecover(const std::string& token,
                                                              const std::string& code,
                                                              Completion<IdentityResponse> completion,
                                                              ErrorHandler errorHandler) {
    return send(Auth(Auth::OtpRecover{token, code, metadata()}), std::move(completion), std::move(errorHandler));
}

// Answers with PhoneVerificationResponse, not an identity, and sends the phone number without
// metadata.
AuthorizationExecutor::Task AuthorizationExecutor::verifyPhoneNumber(
    const std::string& phone, Completion<PhoneVerificationResponse> completion, ErrorHandler errorHandler) {
    return send(Auth(Auth::VerifyPhoneNumber{phone}), std::move(completion), std::move(errorHandler));
}

// The input's token and code both go into the body, merged with the metadata; no bearer header is
// sent.
AuthorizationExecutor::Task AuthorizationExecutor::loginWithPhone(const LoginWithPhoneInput& input,
                                                                  Completion<IdentityResponse> completion,
                                                                  ErrorHandler errorHandler) {
    return send(Auth(Auth::LoginWithPhone{input, metadata()}), std::move(completion), std::move(errorHandler));
}

}  // namespace parlon
