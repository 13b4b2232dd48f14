#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "bedrune/Observable.h"
#include "bedrune/ReachabilityStatusReporter.h"
#include "parlon/APIAvailability.h"
#include "parlon/AccountAuthenticationAccess.h"
#include "parlon/AliveConfirming.h"
#include "parlon/AnalyticsEngine.h"
#include "parlon/AuthorizationAccess.h"
#include "parlon/AuthorizationDomainRotator.h"
#include "parlon/AuthorizationDomainRotatorDelegate.h"
#include "parlon/AuthorizationRetryer.h"
#include "parlon/DeviceTokenSetup.h"
#include "parlon/DomainConfiguration.h"
#include "parlon/EventsMonitor.h"
#include "parlon/ExceptionTracking.h"
#include "parlon/NetworkEngineContext.h"
#include "parlon/NetworkEngineInput.h"
#include "parlon/NetworkEngineObserver.h"
#include "parlon/NetworkEngineSessionObserver.h"
#include "parlon/NetworkEngineTypes.h"
#include "parlon/Postponer.h"
#include "parlon/ProviderAccess.h"
#include "parlon/RequestManager.h"
#include "parlon/RequestManagerDelegate.h"
#include "parlon/RequestStorage.h"
#include "parlon/RequestsPostpone.h"
#include "parlon/SessionAccess.h"
#include "parlon/SessionService.h"
#include "parlon/SessionServiceObserver.h"
#include "parlon/UpdateAccess.h"
#include "parlon/UserRefresh.h"
#include "platform/base/Guarded.h"
#include "platform/error/Error.h"

namespace parlon {

// The backend client: the one object through which the program reaches the backend. It builds
// and owns the whole request pipeline (executors, request manager, tokens, session service,
// request storage, postponer, domain rotator, retryer and, when asked for, the events monitor)
// and is handed to each user through the access interfaces it needs.
//
// A request travels: operation -> storage -> (postponer) -> token gate -> request manager ->
// answer on the session's callback thread -> headers, failure decision, completion, end. A 401
// on an access-token request waits for one refresh and runs once more; a failure of an
// authorization request moves the authorization host along its pool, for one pass at most.
class NetworkEngine : public NetworkEngineTypes,
                      public AuthorizationAccess,
                      public UserRefresh,
                      public SessionServiceObserver,
                      public SessionAccess,
                      public ProviderAccess,
                      public AccountAuthenticationAccess,
                      public DeviceTokenSetup,
                      public AliveConfirming,
                      public UpdateAccess,
                      public APIAvailability,
                      public AnalyticsEngine,
                      public bedrune::Observable<NetworkEngineObserver>,
                      public bedrune::Loggable<NetworkEngine>,
                      public RequestsPostpone,
                      public AuthorizationDomainRotatorDelegate,
                      public RequestManagerDelegate,
                      public ExceptionTracking,
                      public std::enable_shared_from_this<NetworkEngine> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "NetworkEngine";
    static constexpr double kFirstEventsInterval = 42.0;

    using Context = NetworkEngineContext;
    using Creation = std::expected<std::shared_ptr<NetworkEngine>, platform::Error>;

    // The handler fills a context with the defaults, once, before anything is built.
    static Creation create(const std::function<void(NetworkEngineInput&)>& contextHandler);
    // A domain that is not an http(s) URL gives `malformedURL`; a missing required setting
    // stops the program. Blocks while the trusted time's sources are probed.
    static Creation create(const NetworkEngineInput& configuration);

    struct Parts {
        std::shared_ptr<RequestManager> requestManager;
        std::shared_ptr<SessionService> tokenService;
        std::shared_ptr<EventsMonitor> eventsMonitor;
        std::shared_ptr<AuthorizationDomainRotator> authorizationDomainRotator;
    };
    NetworkEngine(Private, Parts parts);
    NetworkEngine(const NetworkEngine&) = delete;
    NetworkEngine& operator=(const NetworkEngine&) = delete;

    // --- AuthorizationAccess
    RequestId login(const std::string& email, const std::string& password, AccessCompletion<User> completion) override;
    RequestId register_(const std::string& email, const std::string& password,
                        AccessCompletion<User> completion) override;
    std::optional<RequestId> resetPassword(const std::string& newPassword,
                                           AccessCompletion<codrel::MessageResponse> completion) override;
    RequestId forgotPassword(const std::string& email, AccessCompletion<codrel::MessageResponse> completion) override;
    RequestId otpCheck(const std::string& code, AccessCompletion<User> completion) override;
    RequestId otpRecover(const std::string& code, AccessCompletion<User> completion) override;
    void logout() override;
    RequestId verifyPhoneNumber(const std::string& phoneNumber,
                                AccessCompletion<PhoneVerificationResponse> completion) override;
    RequestId loginWithPhone(const LoginWithPhoneInput& input, AccessCompletion<User> completion) override;

    // --- UserRefresh
    RequestId me(AccessCompletion<User> completion) override;

    // --- SessionAccess
    void validateSession(std::function<void(bool)> completion) override;
    using bedrune::Observable<NetworkEngineObserver>::addObserver;
    using bedrune::Observable<NetworkEngineObserver>::removeObserver;
    std::shared_ptr<bedrune::ObservationToken> addObserver(
        const std::shared_ptr<NetworkEngineSessionObserver>& observer) override;
    void removeObserver(const std::shared_ptr<NetworkEngineSessionObserver>& observer) override;

    // --- LocationAccess
    RequestId fetchLocations(AccessCompletion<std::vector<Location>> completion) override;
    RequestId fetchLocationsCategories(AccessCompletion<std::shared_ptr<const LocationResponse>> completion) override;
    RequestId locationsLastChange(AccessCompletion<LocationTimestamp> completion) override;
    RequestId fetchLocationsAddress(AccessCompletion<std::vector<LocationAddress>> completion) override;
    RequestId fetchOptimalLocation(AccessCompletion<Region> completion) override;

    // --- ServerAccess
    RequestId obtainVPNServer(const std::string& region, const std::string& protocol, int type,
                              AccessCompletion<VPNServer> completion) override;
    RequestId obtainConfigs(const std::vector<ServerConfigType>& types,
                            AccessCompletion<ConfigsResponse> completion) override;
    RequestId obtainProxyServer(const std::string& region, const std::string& protocol, int type,
                                AccessCompletion<ProxyServer> completion) override;
    RequestId obtainWireGuardServer(const std::string& region, const std::string& protocol, int type,
                                    const std::string& publicKey, AccessCompletion<VPNServer> completion) override;
    RequestId obtainDNSGuardDomains(AccessCompletion<DNSGuard> completion) override;

    // --- SubscriptionAccess
    RequestId defaults(AccessCompletion<DefaultValues> completion) override;
    RequestId account(AccessCompletion<Account> completion) override;
    RequestId version(AccessCompletion<AppVersion> completion) override;
    RequestId credential(AccessCompletion<Credential> completion) override;

    // --- the other access interfaces
    void cancel(RequestId request) override;
    RequestId accountAuthenticationToken(AccessCompletion<AccountAuthenticationToken> completion) override;
    RequestId setupDeviceToken(const std::string& deviceToken,
                               AccessCompletion<codrel::MessageResponse> completion) override;
    void alive() override;
    RequestId obtainUpdateLinks(AccessCompletion<UpdateInfo> completion) override;
    RequestId checkAvailability(AccessCompletion<EmptyResponse> completion) override;
    RequestId sendEvent(AnalyticsEvent event, const AnalyticsProperties& eventProperties,
                        const AnalyticsProperties& userProperties,
                        AccessCompletion<std::vector<std::string>> completion) override;
    bool shouldPostpone() const override { return shouldPostpone_.load(); }
    // Writing false runs every parked start, in order, before it returns.
    void setShouldPostpone(bool shouldPostpone) override;
    std::shared_ptr<EventsMonitor> eventsMonitor() const override { return eventsMonitor_; }
    void setup(const std::shared_ptr<ExceptionHandling>& exceptionHandler) override;

    // Stored for the caller; nothing in the engine reads it.
    std::shared_ptr<bedrune::ReachabilityStatusReporter> reachability() const { return reachability_.get(); }
    void setReachability(std::shared_ptr<bedrune::ReachabilityStatusReporter> reachability) {
        reachability_.set(std::move(reachability));
    }

    // Builds every new dispatcher first; a domain that does not build is refused and nothing
    // changes. Requests already running finish on their old hosts.
    std::expected<void, platform::Error> updateDomainConfiguration(const DomainConfiguration& configuration);

    const std::shared_ptr<RequestManager>& requestManager() const { return requestManager_; }
    const std::shared_ptr<SessionService>& tokenService() const { return tokenService_; }
    const std::shared_ptr<RequestStorage>& storage() const { return storage_; }
    const std::shared_ptr<AuthorizationDomainRotator>& authorizationDomainRotator() const {
        return authorizationDomainRotator_;
    }
    // None before the first 401 it took over.
    std::shared_ptr<AuthorizationRetryer> retryer() const { return retryer_.get(); }

    // --- SessionServiceObserver
    void sessionService(SessionService& service, SessionServiceState state) override;
    void sessionServiceDidUpdateTokens(SessionService& service) override;

    // --- RequestManagerDelegate
    void requestDidReceiveHeaders(const std::optional<codrel::HeaderFields>& headers, RequestId request) override;
    bool handleFailure(const platform::Error& error, RequestId request, FailHandler failHandler) override;
    void requestDidFinish(RequestId request) override;

    // --- AuthorizationDomainRotatorDelegate
    void authorizationDomainRotatorDidStartRotation(AuthorizationDomainRotator& rotator) override;
    void authorizationDomainRotator(AuthorizationDomainRotator& rotator, const std::string& domain) override;
    void authorizationDomainRotatorDidFinishRotation(AuthorizationDomainRotator& rotator) override;
    void authorizationDomainRotatorDidFailRotation(AuthorizationDomainRotator& rotator) override;
    std::optional<std::string> authorizationDomainRotatorRefreshToken(AuthorizationDomainRotator& rotator) override;

private:
    template <class T>
    using Completion = AccessCompletion<T>;

    // Creates a request of the kind whose run calls `call` on the request manager, registers it
    // and starts it, or parks the start while requests are postponed.
    template <class Kind, class T, class Call>
    RequestId perform(Completion<T> completion, Call call);
    // Passes the request through its kind's gate; a gate that fails completes the request.
    template <class Kind, class T>
    void start(const std::shared_ptr<Kind>& request, const Completion<T>& completion);
    // Stores the answer's tokens before the caller sees the user.
    Completion<IdentityResponse> storingTokens(Completion<User> completion);
    // Tells the session observers what a session state means.
    void announce(SessionServiceState state);
    std::shared_ptr<AuthorizationRetryer> makeRetryer();
    const std::shared_ptr<TokensProvider>& tokensProvider() const { return tokenService_->tokensProvider(); }

    const std::shared_ptr<RequestManager> requestManager_;
    const std::shared_ptr<SessionService> tokenService_;
    const std::shared_ptr<RequestStorage> storage_ = RequestStorage::create();
    const std::shared_ptr<Postponer<void>> requestPostponer_ = Postponer<void>::create("()");
    const std::shared_ptr<EventsMonitor> eventsMonitor_;
    const std::shared_ptr<AuthorizationDomainRotator> authorizationDomainRotator_;
    std::atomic<bool> shouldPostpone_{false};
    platform::Guarded<std::shared_ptr<AuthorizationRetryer>> retryer_;
    platform::Guarded<std::shared_ptr<bedrune::ReachabilityStatusReporter>> reachability_;
    // The session state when the running rotation began (none: nothing announced yet), told
    // again when the rotation fails.
    platform::Guarded<std::optional<SessionServiceState>> stateAtRotationStart_;
};

}  // namespace parlon
