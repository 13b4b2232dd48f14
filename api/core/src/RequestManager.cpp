/*
 * Makes the network calls for the engine's requests and brings their results into one form. The
 * public methods pick an executor method and a value type; run builds the two callbacks, and
 * succeed or fail reports to the delegate and the caller. On success the order is headers,
 * completion, finish. On failure the delegate may take over the fail handler for a retry or a
 * change of domain, and the completion waits for that outcome. logout alone does without this
 * path.
 */
#include "parlon/RequestManager.h"

#include <atomic>
#include <utility>

#include "parlon/NetworkError.h"

namespace parlon {

namespace {

// Starts the log line of each run that ended in failure, which makes those lines easy to find.
constexpr std::string_view kFailureLinePrefix = "( ಠ_ಠ)( ಠ_ಠ)( ಠ_ಠ)( ಠ_ಠ)( ಠ_ಠ) ";

}  // namespace

namespace detail {

// The errors of one failed run, shared by its failure handler and its fail handler; the fail
// handler ends the run once, whoever calls it and however often.
struct FailureRecord {
    // The translated transport error comes first, then the entries sent by the server. A fail
    // handler called with a list of its own replaces them all.
    std::vector<platform::Error> errors;
    // Atomic because the fail handler can be kept by other objects, and two of them might call it
    // at the same time.
    std::atomic<bool> ended{false};
};

}  // namespace detail

// The manager has to be owned by a shared pointer, since run calls weak_from_this.
std::shared_ptr<RequestManager> RequestManager::create(std::shared_ptr<AuthorizationExecutor> authorizationExecutor,
                                                       std::shared_ptr<APIExecutor> apiExecutor,
                                                       std::shared_ptr<AnalyticsExecutor> analyticsExecutor) {
    return std::make_shared<RequestManager>(Private(), std::move(authorizationExecutor), std::move(apiExecutor),
                                            std::move(analyticsExecutor));
}

RequestManager::RequestManager(Private, std::shared_ptr<AuthorizationExecutor> authorizationExecutor,
                               std::shared_ptr<APIExecutor> apiExecutor,
                               std::shared_ptr<AnalyticsExecutor> analyticsExecutor)
    : authorizationExecutor_(std::move(authorizationExecutor)),
      apiExecutor_(std::move(apiExecutor)),
      analyticsExecutor_(std::move(analyticsExecutor)) {}

// Builds the new dispatcher before it replaces the old one, so a domain that cannot be built
// leaves the current one in use.
std::expected<void, platform::Error> RequestManager::updateAuthorizationDomain(std::string_view domain) {
    // The executor guards its dispatcher, and each call takes its own reference to it.
    auto dispatcher = authorizationExecutor_->makeDispatcher(domain);
    if (!dispatcher) return std::unexpected(std::move(dispatcher.error()));
    authorizationExecutor_->setDispatcher(std::move(*dispatcher));
    return {};
}

// The common frame for calls that report a result. It ties the request id and the completion to a
// success and a failure callback, hands both to start, and returns the task that start gets from
// the executor. start is called before run returns and is not kept.
template <class T, class Start>
RequestManager::Task RequestManager::run(RequestId request, Completion<T> completion, Start&& start) {
    // A pending call must not keep the manager and its executors alive.
    const std::weak_ptr<RequestManager> weak = weak_from_this();
    // This closure copies the completion and the next one moves it, so their order matters: the
    // other way round, success would hold an emptied completion.
    ExecutorCompletion<T> success = [weak, request, completion](std::optional<T> value,
                                                                 std::optional<codrel::HeaderFields> headers) {
        succeed<T>(weak, request, completion, std::move(value), std::move(headers));
    };
    ExecutorErrorHandler failure = [weak, request, completion = std::move(completion)](
                                       platform::Error error, std::optional<std::vector<codrel::ErrorResponse>> entries,
                                       std::optional<codrel::HeaderFields> headers) {
        fail<T>(weak, request, completion, std::move(error), std::move(entries), std::move(headers));
    };
    return std::forward<Start>(start)(std::move(success), std::move(failure));
}

// Ends a successful run. It takes a weak pointer because the executor may answer after the manager
// is gone; then neither the delegate nor the caller hears of the result.
template <class T>
void RequestManager::succeed(const std::weak_ptr<RequestManager>& weak, RequestId request,
                             const Completion<T>& completion, std::optional<T> value,
                             std::optional<codrel::HeaderFields> headers) {
    const auto manager = weak.lock();
    if (!manager) return;
    // Headers go first: the engine reads the OTP token from them, and the completion may already
    // start a request that needs it.
    if (const auto delegate = manager->delegate()) delegate->requestDidReceiveHeaders(headers, request);
    if (completion) {
        if (value) {
            completion(Result<T>(std::move(*value)));
        } else {
            // An answer without a value is a success to the executor but a badResponse to the
            // caller.
            completion(std::unexpected(std::vector<platform::Error>{makeError(NetworkError::badResponse)}));
        }
    }
    // Comes last, because the engine drops the request from its storage here. The delegate is
    // fetched again, as it may have gone while the completion ran.
    if (const auto delegate = manager->delegate()) delegate->requestDidFinish(request);
}

// Ends a failed run or leaves its end to the delegate. An answer with two error entries gives the
// caller three errors: the translated one, then the entries in their order. If the manager is
// gone, the failure is dropped.
template <class T>
void RequestManager::fail(const std::weak_ptr<RequestManager>& weak, RequestId request,
                          const Completion<T>& completion, platform::Error error,
                          std::optional<std::vector<codrel::ErrorResponse>> entries,
                          std::optional<codrel::HeaderFields> headers) {
    const auto record = std::make_shared<detail::FailureRecord>();
    // The caller gets the translated error. The raw one is kept for handleFailure, which needs the
    // exact status or the cancel code that the translation can lose.
    record->errors.push_back(networkError(error));
    const auto manager = weak.lock();
    if (!manager) return;
    const auto delegate = manager->delegate();
    // A failed answer can carry headers too, and the delegate sees them before it decides about
    // the failure.
    if (delegate) delegate->requestDidReceiveHeaders(headers, request);
    if (entries) {
        for (auto& entry : *entries) record->errors.push_back(platform::Error::from(std::move(entry)));
    }
    // Unlike the callbacks made by run, this one holds the manager strongly: once the delegate has
    // put a failure aside for a retry or a rotation, its end must still reach the caller. It
    // carries all it needs, so it can be called long after this method has returned.
    RequestManagerDelegate::FailHandler failHandler =
        [record, completion, manager, request](std::optional<std::vector<platform::Error>> errors) {
            // exchange returns the old value. The first call reads false and goes on; a second
            // reads true and stops here, so the completion runs at most once for this failure.
            if (record->ended.exchange(true)) return;
            // nullopt keeps the recorded errors, while a given list takes their place before the
            // caller and the log see them.
            if (errors) record->errors = std::move(*errors);
            if (completion) completion(std::unexpected(record->errors));
            log(std::string(kFailureLinePrefix) + platform::describe(record->errors));
            // Only now may the engine forget the request. Until then it must stay stored, so that
            // it can be found for another run.
            if (const auto delegate = manager->delegate()) delegate->requestDidFinish(request);
        };
    // True means the delegate now looks after the run. If the request is run again, that run has
    // callbacks of its own to answer the caller. With no delegate, or with false, the run ends
    // here and the caller gets the recorded errors.
    if (delegate && delegate->handleFailure(error, request, failHandler)) return;
    failHandler(std::nullopt);
}

// --- authorization host

RequestManager::Task RequestManager::login(const std::string& email, const std::string& password,
                                           RequestId request, Completion<IdentityResponse> completion) {
    // Capturing by reference is enough here and in the methods below, because run calls this
    // closure before it returns, while the arguments are still alive. A closure kept for later
    // would need copies.
    return run<IdentityResponse>(request, std::move(completion), [&](auto success, auto failure) {
        return authorizationExecutor_->login(email, password, std::move(success), std::move(failure));
    });
}

// register is a reserved word in C++, hence the trailing underscore.
RequestManager::Task RequestManager::register_(const std::string& email, const std::string& password,
                                               RequestId request, Completion<IdentityResponse> completion) {
    return run<IdentityResponse>(request, std::move(completion), [&](auto success, auto failure) {
        return authorizationExecutor_->register_(email, password, std::move(success), std::move(failure));
    });
}

// Bypasses run and gives the executor empty callbacks. Nobody hears of the outcome, and a failure
// leads to no retry and no change of domain. The engine drops its local tokens in any case, so it
// has no use for the answer.
RequestManager::Task RequestManager::logout(const std::string& token, RequestId) {
    return authorizationExecutor_->logout(token, {}, {});
}

RequestManager::Task RequestManager::resetPassword(const std::string& newPassword, const std::string& token,
                                                   RequestId request,
                                                   Completion<codrel::MessageResponse> completion) {
    return run<codrel::MessageResponse>(request, std::move(completion), [&](auto success, auto failure) {
        // The executor takes the token first and the new password second, the reverse of this
        // method's own order. Both are strings, so a mix-up would compile.
        return authorizationExecutor_->resetPassword(token, newPassword, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::forgotPassword(const std::string& email, RequestId request,
                                                    Completion<codrel::MessageResponse> completion) {
    return run<codrel::MessageResponse>(request, std::move(completion), [&](auto success, auto failure) {
        // Takes no token, so it works for a user who is signed out.
        return authorizationExecutor_->forgotPassword(email, std::move(success), std::move(failure));
    });
}

// The token is the refresh token itself, and the answer is an identity that carries a new pair. A
// failure passes through handleFailure like any other, where a stored refresh request can be moved
// to another domain.
RequestManager::Task RequestManager::refreshToken(const std::string& token, RequestId request,
                                                  Completion<IdentityResponse> completion) {
    return run<IdentityResponse>(request, std::move(completion), [&](auto success, auto failure) {
        return authorizationExecutor_->refreshToken(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::otpCheck(const std::string& token, const std::string& code, RequestId request,
                                              Completion<IdentityResponse> completion) {
    return run<IdentityResponse>(request, std::move(completion), [&](auto success, auto failure) {
        // The token goes before the code both here and in the executor. Both are strings, so the
        // compiler does not guard the order.
        return authorizationExecutor_->otpCheck(token, code, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::otpRecover(const std::string& token, const std::string& code,
                                                RequestId request, Completion<IdentityResponse> completion) {
    return run<IdentityResponse>(request, std::move(completion), [&](auto success, auto failure) {
        // Same inputs and same result type as otpCheck, so the engine can treat both answers
        // alike.
        return authorizationExecutor_->otpRecover(token, code, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::verifyPhoneNumber(const std::string& phone, RequestId request,
                                                       Completion<PhoneVerificationResponse> completion) {
    // The answer is not an identity, so this call signs nobody in; loginWithPhone does that.
    return run<PhoneVerificationResponse>(request, std::move(completion), [&](auto success, auto failure) {
        return authorizationExecutor_->verifyPhoneNumber(phone, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::loginWithPhone(const LoginWithPhoneInput& input, RequestId request,
                                                    Completion<IdentityResponse> completion) {
    return run<IdentityResponse>(request, std::move(completion), [&](auto success, auto failure) {
        return authorizationExecutor_->loginWithPhone(input, std::move(success), std::move(failure));
    });
}

// --- API host

RequestManager::Task RequestManager::me(const std::string& token, RequestId request,
                                        Completion<IdentityResponse> completion) {
    // The one call on the API executor that yields an identity, which is why the engine stores
    // tokens after it.
    return run<IdentityResponse>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->me(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::fetchLocations(const std::string& token, RequestId request,
                                                    Completion<std::vector<Location>> completion) {
    // An empty list is a valid result and reaches the caller as success; only a missing value
    // becomes badResponse.
    return run<std::vector<Location>>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->fetchLocations(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::fetchLocationsCategories(
    const std::string& token, RequestId request, Completion<std::shared_ptr<const LocationResponse>> completion) {
    // The value is a shared pointer to const, so handing it on copies no location data. succeed
    // tests only whether the optional is filled, so a null pointer inside it would still count as
    // success.
    return run<std::shared_ptr<const LocationResponse>>(
        request, std::move(completion), [&](auto success, auto failure) {
            return apiExecutor_->fetchLocationsCategories(token, std::move(success), std::move(failure));
        });
}

RequestManager::Task RequestManager::fetchLocationsAddress(const std::string& token, RequestId request,
                                                           Completion<std::vector<LocationAddress>> completion) {
    return run<std::vector<LocationAddress>>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->fetchLocationsAddress(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::fetchOptimalLocation(const std::string& token, RequestId request,
                                                          Completion<Region> completion) {
    return run<Region>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->fetchOptimalLocation(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::locationsLastChange(const std::string& token, RequestId request,
                                                         Completion<LocationTimestamp> completion) {
    return run<LocationTimestamp>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->locationsLastChange(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::obtainVPNServer(const std::string& region, const std::string& protocol,
                                                     int type, const std::string& token, RequestId request,
                                                     Completion<VPNServer> completion) {
    return run<VPNServer>(request, std::move(completion), [&](auto success, auto failure) {
        // type is passed on as it is; no range is tested at this level.
        return apiExecutor_->obtainVPNServer(region, protocol, type, token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::obtainConfigs(const std::vector<ServerConfigType>& types,
                                                   const std::string& token, RequestId request,
                                                   Completion<ConfigsResponse> completion) {
    return run<ConfigsResponse>(request, std::move(completion), [&](auto success, auto failure) {
        // One call can ask for several types and gets a single response for them all.
        return apiExecutor_->obtainConfigs(types, token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::obtainProxyServer(const std::string& region, const std::string& protocol,
                                                       int type, const std::string& token, RequestId request,
                                                       Completion<ProxyServer> completion) {
    return run<ProxyServer>(request, std::move(completion), [&](auto success, auto failure) {
        // In the API calls with parameters the access token stands after the call's own arguments
        // and before the callbacks. resetPassword on the authorization host has it first.
        return apiExecutor_->obtainProxyServer(region, protocol, type, token, std::move(success),
                                               std::move(failure));
    });
}

RequestManager::Task RequestManager::obtainWireGuardServer(const std::string& region, const std::string& protocol,
                                                           int type, const std::string& publicKey,
                                                           const std::string& token, RequestId request,
                                                           Completion<VPNServer> completion) {
    return run<VPNServer>(request, std::move(completion), [&](auto success, auto failure) {
        // publicKey and token are neighbouring strings, so the compiler would accept them swapped.
        return apiExecutor_->obtainWireGuardServer(region, protocol, type, publicKey, token, std::move(success),
                                                   std::move(failure));
    });
}

RequestManager::Task RequestManager::obtainDNSGuardDomains(const std::string& token, RequestId request,
                                                           Completion<DNSGuard> completion) {
    // From here down to accountAuthenticationToken the calls take the access token alone and
    // differ only in the value type and the executor method.
    return run<DNSGuard>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->obtainDNSGuardDomains(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::defaults(const std::string& token, RequestId request,
                                              Completion<DefaultValues> completion) {
    return run<DefaultValues>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->defaults(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::account(const std::string& token, RequestId request,
                                             Completion<Account> completion) {
    return run<Account>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->account(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::version(const std::string& token, RequestId request,
                                             Completion<AppVersion> completion) {
    return run<AppVersion>(request, std::move(completion), [&](auto success, auto failure) {
        // This call sends the access token, while obtainUpdateLinks below sends none.
        return apiExecutor_->version(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::credential(const std::string& token, RequestId request,
                                                Completion<Credential> completion) {
    return run<Credential>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->credential(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::accountAuthenticationToken(const std::string& token, RequestId request,
                                                                Completion<AccountAuthenticationToken> completion) {
    // The token in this answer goes only to the caller; it is not handed to the session service as
    // the tokens of an identity are.
    return run<AccountAuthenticationToken>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->accountAuthenticationToken(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::setupDeviceToken(const std::string& deviceToken, const std::string& token,
                                                      RequestId request,
                                                      Completion<codrel::MessageResponse> completion) {
    return run<codrel::MessageResponse>(request, std::move(completion), [&](auto success, auto failure) {
        // deviceToken is the content and token the access token. Both are strings, so their order
        // must be kept by hand.
        return apiExecutor_->setupDeviceToken(deviceToken, token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::alive(const std::string& token, RequestId request,
                                           Completion<codrel::MessageResponse> completion) {
    // The engine passes an empty completion, which succeed and fail test for before they call it.
    // Unlike logout this goes through run, so a failure is at least logged.
    return run<codrel::MessageResponse>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->alive(token, std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::obtainUpdateLinks(RequestId request, Completion<UpdateInfo> completion) {
    // Has no token parameter: the access token is checked at the engine's gate and goes no
    // further.
    return run<UpdateInfo>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->obtainUpdateLinks(std::move(success), std::move(failure));
    });
}

RequestManager::Task RequestManager::checkAvailability(RequestId request, Completion<EmptyResponse> completion) {
    // Even an EmptyResponse has to be present; an answer without a value would reach the caller as
    // badResponse.
    return run<EmptyResponse>(request, std::move(completion), [&](auto success, auto failure) {
        return apiExecutor_->checkAvailability(std::move(success), std::move(failure));
    });
}

// --- analytics host

RequestManager::Task RequestManager::send(AnalyticsEvent event, const AnalyticsProperties& eventProperties,
                                          const AnalyticsProperties& userProperties, RequestId request,
                                          Completion<std::vector<std::string>> completion) {
    return run<std::vector<std::string>>(request, std::move(completion), [&](auto success, auto failure) {
        // The one call made through the analytics executor, so a change of the authorization
        // domain does not affect it.
        return analyticsExecutor_->send(event, eventProperties, userProperties, std::move(success),
                                        std::move(failure));
    });
}

}  // namespace parlon
