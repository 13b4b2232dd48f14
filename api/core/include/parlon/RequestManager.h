#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "codrel/MessageResponse.h"
#include "parlon/APIExecutor.h"
#include "parlon/AnalyticsExecutor.h"
#include "parlon/AuthorizationExecutor.h"
#include "parlon/LoginWithPhoneInput.h"
#include "parlon/NetworkEngineTypes.h"
#include "parlon/PhoneVerificationResponse.h"
#include "parlon/RequestId.h"
#include "parlon/RequestManagerDelegate.h"
#include "platform/base/Guarded.h"

namespace parlon {

// Where a request object meets an executor. Each operation starts the executor call of the same
// name with the run's token and turns its two handlers into exactly one completion with a
// `NetworkEngine::Result`, telling the delegate, by the request's identity, the headers of every
// answer, each failure (which the delegate may take over) and the end of the request:
//
//     headers -> completion -> finish             (success; no value: failure [badResponse])
//     headers -> handleFailure -> completion -> finish   (failure not taken over; logged once)
//
// It keeps nothing per request: a call's state lives in its handlers, which hold the manager
// weakly, so calls that end after the manager is gone call nothing. No lock, no queue: the
// handlers run on the session's callback queue.
class RequestManager : public bedrune::Loggable<RequestManager>,
                       public std::enable_shared_from_this<RequestManager> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "RequestManager";

    template <class T>
    using Result = NetworkEngineTypes::Result<T>;
    // An empty completion is an absent one.
    template <class T>
    using Completion = std::function<void(Result<T>)>;
    using Task = ExecutorTask;

    static std::shared_ptr<RequestManager> create(std::shared_ptr<AuthorizationExecutor> authorizationExecutor,
                                                  std::shared_ptr<APIExecutor> apiExecutor,
                                                  std::shared_ptr<AnalyticsExecutor> analyticsExecutor);

    RequestManager(Private, std::shared_ptr<AuthorizationExecutor> authorizationExecutor,
                   std::shared_ptr<APIExecutor> apiExecutor, std::shared_ptr<AnalyticsExecutor> analyticsExecutor);
    RequestManager(const RequestManager&) = delete;
    RequestManager& operator=(const RequestManager&) = delete;

    const std::shared_ptr<AuthorizationExecutor>& authorizationExecutor() const { return authorizationExecutor_; }
    const std::shared_ptr<APIExecutor>& apiExecutor() const { return apiExecutor_; }
    const std::shared_ptr<AnalyticsExecutor>& analyticsExecutor() const { return analyticsExecutor_; }

    std::shared_ptr<RequestManagerDelegate> delegate() const { return delegate_.get().lock(); }
    void setDelegate(std::weak_ptr<RequestManagerDelegate> delegate) { delegate_.set(std::move(delegate)); }

    // Later authorization calls go to the domain; calls already started finish on the old one.
    // A domain that does not build keeps the working dispatcher and gives its error.
    std::expected<void, platform::Error> updateAuthorizationDomain(std::string_view domain);

    // --- authorization host
    Task login(const std::string& email, const std::string& password, RequestId request,
               Completion<IdentityResponse> completion);
    Task register_(const std::string& email, const std::string& password, RequestId request,
                   Completion<IdentityResponse> completion);
    // Started without handlers: nothing hears its outcome, the delegate included.
    Task logout(const std::string& token, RequestId request);
    // The run's refresh token goes to the executor as the reset token, before the new password.
    Task resetPassword(const std::string& newPassword, const std::string& token, RequestId request,
                       Completion<codrel::MessageResponse> completion);
    Task forgotPassword(const std::string& email, RequestId request, Completion<codrel::MessageResponse> completion);
    Task refreshToken(const std::string& token, RequestId request, Completion<IdentityResponse> completion);
    Task otpCheck(const std::string& token, const std::string& code, RequestId request,
                  Completion<IdentityResponse> completion);
    Task otpRecover(const std::string& token, const std::string& code, RequestId request,
                    Completion<IdentityResponse> completion);
    Task verifyPhoneNumber(const std::string& phone, RequestId request,
                           Completion<PhoneVerificationResponse> completion);
    Task loginWithPhone(const LoginWithPhoneInput& input, RequestId request, Completion<IdentityResponse> completion);

    // --- API host
    Task me(const std::string& token, RequestId request, Completion<IdentityResponse> completion);
    Task fetchLocations(const std::string& token, RequestId request, Completion<std::vector<Location>> completion);
    Task fetchLocationsCategories(const std::string& token, RequestId request,
                                  Completion<std::shared_ptr<const LocationResponse>> completion);
    Task fetchLocationsAddress(const std::string& token, RequestId request,
                               Completion<std::vector<LocationAddress>> completion);
    Task fetchOptimalLocation(const std::string& token, RequestId request, Completion<Region> completion);
    Task locationsLastChange(const std::string& token, RequestId request, Completion<LocationTimestamp> completion);
    Task obtainVPNServer(const std::string& region, const std::string& protocol, int type, const std::string& token,
                         RequestId request, Completion<VPNServer> completion);
    Task obtainConfigs(const std::vector<ServerConfigType>& types, const std::string& token, RequestId request,
                       Completion<ConfigsResponse> completion);
    Task obtainProxyServer(const std::string& region, const std::string& protocol, int type,
                           const std::string& token, RequestId request, Completion<ProxyServer> completion);
    Task obtainWireGuardServer(const std::string& region, const std::string& protocol, int type,
                               const std::string& publicKey, const std::string& token, RequestId request,
                               Completion<VPNServer> completion);
    Task obtainDNSGuardDomains(const std::string& token, RequestId request, Completion<DNSGuard> completion);
    Task defaults(const std::string& token, RequestId request, Completion<DefaultValues> completion);
    Task account(const std::string& token, RequestId request, Completion<Account> completion);
    Task version(const std::string& token, RequestId request, Completion<AppVersion> completion);
    Task credential(const std::string& token, RequestId request, Completion<Credential> completion);
    Task accountAuthenticationToken(const std::string& token, RequestId request,
                                    Completion<AccountAuthenticationToken> completion);
    Task setupDeviceToken(const std::string& deviceToken, const std::string& token, RequestId request,
                          Completion<codrel::MessageResponse> completion);
    // The completion may be absent; headers and finish are still reported.
    Task alive(const std::string& token, RequestId request, Completion<codrel::MessageResponse> completion);
    // The route carries no token.
    Task obtainUpdateLinks(RequestId request, Completion<UpdateInfo> completion);
    Task checkAvailability(RequestId request, Completion<EmptyResponse> completion);

    // --- analytics host
    Task send(AnalyticsEvent event, const AnalyticsProperties& eventProperties,
              const AnalyticsProperties& userProperties, RequestId request,
              Completion<std::vector<std::string>> completion);

private:
    // Builds the run's two handlers and hands them to `start`, which calls the executor.
    template <class T, class Start>
    Task run(RequestId request, Completion<T> completion, Start&& start);

    template <class T>
    static void succeed(const std::weak_ptr<RequestManager>& weak, RequestId request,
                        const Completion<T>& completion, std::optional<T> value,
                        std::optional<codrel::HeaderFields> headers);
    template <class T>
    static void fail(const std::weak_ptr<RequestManager>& weak, RequestId request, const Completion<T>& completion,
                     platform::Error error, std::optional<std::vector<codrel::ErrorResponse>> entries,
                     std::optional<codrel::HeaderFields> headers);

    const std::shared_ptr<AuthorizationExecutor> authorizationExecutor_;
    const std::shared_ptr<APIExecutor> apiExecutor_;
    const std::shared_ptr<AnalyticsExecutor> analyticsExecutor_;
    platform::Guarded<std::weak_ptr<RequestManagerDelegate>> delegate_;
};

}  // namespace parlon
