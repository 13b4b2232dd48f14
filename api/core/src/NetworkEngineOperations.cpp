/*
 * Turns the engine's operations into request objects whose handlers call the matching method of
 * the request manager. perform stores the request and starts it, or parks the start while the
 * engine postpones; start then runs it directly or sends it through the token gate of its kind.
 * The caller gets an id from most operations and the answer through the completion. Operations
 * that yield an identity wrap the completion in storingTokens, so the session service has the
 * tokens before the caller hears of success. logout and alive build their requests by hand and
 * bypass perform.
 */
#include <type_traits>
#include <utility>

#include "parlon/AnalyticsRequest.h"
#include "parlon/AuthorizationRequest.h"
#include "parlon/GuestRequest.h"
#include "parlon/NetworkEngine.h"
#include "parlon/NetworkError.h"
#include "parlon/OTPTokenRequest.h"
#include "parlon/RefreshTokenRequest.h"

namespace parlon {

// Every operation but sign-out and keep-alive takes this road: a request of its kind, whose
// runs call the request manager (held weakly: a run after it is gone sends nothing), is
// registered, then started or parked.
template <class Kind, class T, class Call>
RequestId NetworkEngine::perform(Completion<T> completion, Call call) {
    // The id exists before the first run, so the handler can carry it and the caller can have it
    // even while the start is parked.
    const auto request = Kind::create();
    const auto id = request->id();
    const std::weak_ptr<RequestManager> manager = requestManager_;
    // Kinds based on Request<void> run without a token. For the others the token is a parameter
    // and not a capture, so that a repeated run uses the one it is given then and not the one that
    // was refused.
    if constexpr (std::is_base_of_v<Request<void>, Kind>) {
        request->setExecutionHandler([manager, id, completion, call]() -> ExecutorTask {
            const auto live = manager.lock();
            // A null task means that nothing was sent; the completion is not called either.
            return live ? call(*live, id, completion) : nullptr;
        });
    } else {
        request->setExecutionHandler([manager, id, completion, call](const std::string& token) -> ExecutorTask {
            const auto live = manager.lock();
            return live ? call(*live, token, id, completion) : nullptr;
        });
    }
    // Stored before the start, because headers, failure handling and removal all look the request
    // up by its id, and a fast answer could otherwise come too early.
    storage_->add(request);
    // A parked start may outlive the engine, so it holds the engine weakly and does nothing once
    // it is gone. The request is held strongly, which keeps it alive until the start runs.
    auto startRequest = [weak = weak_from_this(), request, completion] {
        if (const auto engine = weak.lock()) engine->start<Kind, T>(request, completion);
    };
    if (shouldPostpone_.load()) {
        requestPostponer_->postpone(std::move(startRequest));
        // A write of false that came between the read and the parking released before the start
        // was parked; release again so that it never waits for the next write.
        if (!shouldPostpone_.load()) requestPostponer_->release();
    } else {
        startRequest();
    }
    // If a gate refuses on the spot, the completion has run before the caller sees this id.
    return id;
}

// The branch is chosen at compile time from the request kind. A gate gets the request itself
// together with a closure for the case that it may not run.
template <class Kind, class T>
void NetworkEngine::start(const std::shared_ptr<Kind>& request, const Completion<T>& completion) {
    if constexpr (std::is_base_of_v<Request<void>, Kind>) {
        // Logins, availability checks and analytics events come this way, whatever the state of
        // the session.
        request->execute();
    } else {
        // A request its gate refuses was never sent: it ends here, and leaves the storage.
        const auto refuse = [storage = std::weak_ptr<RequestStorage>(storage_), id = request->id(),
                             completion](NetworkError error) {
            // A refusal has the same shape as a failed run, a list of errors, here with one entry.
            // The request is removed afterwards, so it is still stored while the completion runs.
            if (completion) completion(std::unexpected(std::vector<platform::Error>{makeError(error)}));
            if (const auto live = storage.lock()) live->remove(id);
        };
        if constexpr (std::is_same_v<Kind, AccessTokenRequest>) {
            tokenService_->validateAccess(request, [refuse] { refuse(NetworkError::userNotLoggedIn); });
        } else if constexpr (std::is_same_v<Kind, RefreshTokenRequest>) {
            tokenService_->validateRefreshAccess(request, [refuse] { refuse(NetworkError::userNotLoggedIn); });
        } else {
            // A new token kind without a gate fails to compile here instead of being sent through
            // the wrong one.
            static_assert(std::is_same_v<Kind, OTPTokenRequest>);
            // This refusal comes out as unknown and not as userNotLoggedIn, so a caller cannot
            // tell it by its code from other unknown failures.
            tokenService_->validateOTPAccess(request, [refuse] { refuse(NetworkError::unknown); });
        }
    }
}

// Adapts a completion that wants a user to a call that yields an identity. On success the session
// service gets the whole identity and the caller only the user. Errors pass through unchanged and
// leave the session alone.
NetworkEngine::Completion<IdentityResponse> NetworkEngine::storingTokens(Completion<User> completion) {
    return [weak = weak_from_this(), completion = std::move(completion)](Result<IdentityResponse> result) {
        if (!result) {
            if (completion) completion(std::unexpected(std::move(result.error())));
            return;
        }
        // Comes before the completion, so that a request made from there is checked against the
        // new tokens, and before the move below, which takes the user out of the result. If the
        // engine is gone the tokens are dropped, but the caller still gets the user.
        if (const auto engine = weak.lock()) engine->tokenService_->validateTokens(*result);
        if (completion) completion(std::move(result->user));
    };
}

// --- authorization host

RequestId NetworkEngine::login(const std::string& email, const std::string& password,
                               AccessCompletion<User> completion) {
    // The request kind does more than skip the token gate: it lets the answer's headers set the
    // OTP token, and it makes a failure eligible for the domain rotation.
    return perform<AuthorizationRequest>(storingTokens(std::move(completion)),
                                         [email, password](RequestManager& manager, RequestId id, const auto& done) {
                                             return manager.login(email, password, id, done);
                                         });
}

RequestId NetworkEngine::register_(const std::string& email, const std::string& password,
                                   AccessCompletion<User> completion) {
    return perform<AuthorizationRequest>(storingTokens(std::move(completion)),
                                         [email, password](RequestManager& manager, RequestId id, const auto& done) {
                                             return manager.register_(email, password, id, done);
                                         });
}

std::optional<RequestId> NetworkEngine::resetPassword(const std::string& newPassword,
                                                      AccessCompletion<codrel::MessageResponse> completion) {
    // Gated on the refresh token, not the access token. As a refresh request it can also be moved
    // to another authorization domain when it fails.
    return perform<RefreshTokenRequest>(
        std::move(completion),
        [newPassword](RequestManager& manager, const std::string& token, RequestId id, const auto& done) {
            return manager.resetPassword(newPassword, token, id, done);
        });
}

RequestId NetworkEngine::forgotPassword(const std::string& email, AccessCompletion<codrel::MessageResponse> completion) {
    // The answer is a message without tokens, so the completion is passed on unwrapped.
    return perform<AuthorizationRequest>(std::move(completion),
                                         [email](RequestManager& manager, RequestId id, const auto& done) {
                                             return manager.forgotPassword(email, id, done);
                                         });
}

RequestId NetworkEngine::otpCheck(const std::string& code, AccessCompletion<User> completion) {
    // Needs the OTP token that requestDidReceiveHeaders took from an earlier authorization answer.
    // On success the identity is stored as after a login.
    return perform<OTPTokenRequest>(
        storingTokens(std::move(completion)),
        [code](RequestManager& manager, const std::string& token, RequestId id, const auto& done) {
            return manager.otpCheck(token, code, id, done);
        });
}

RequestId NetworkEngine::otpRecover(const std::string& code, AccessCompletion<User> completion) {
    // Shares the gate and the token storing of otpCheck; only the method called on the manager
    // differs.
    return perform<OTPTokenRequest>(
        storingTokens(std::move(completion)),
        [code](RequestManager& manager, const std::string& token, RequestId id, const auto& done) {
            return manager.otpRecover(token, code, id, done);
        });
}

// Does not wait for the backend: the sign-out call is started and the local tokens go at once,
// whatever becomes of it.
void NetworkEngine::logout() {
    // The backend hears of it only while the refresh token is valid; the tokens go either way.
    if (const auto refresh = tokensProvider()->validRefreshToken()) {
        const auto request = RefreshTokenRequest::create();
        // Built by hand because the valid token is already at hand. The request therefore passes
        // no gate and is not parked while the engine postpones.
        request->setExecutionHandler([manager = std::weak_ptr<RequestManager>(requestManager_),
                                      id = request->id()](const std::string& token) -> ExecutorTask {
            const auto live = manager.lock();
            return live ? live->logout(token, id) : nullptr;
        });
        storage_->add(request);
        request->execute(*refresh);
    }
    // Must come last, since the refresh token for the request above is read from the same
    // provider.
    tokenService_->invalidateTokens();
}

RequestId NetworkEngine::verifyPhoneNumber(const std::string& phoneNumber,
                                           AccessCompletion<PhoneVerificationResponse> completion) {
    // Stores no tokens, because the answer is not an identity. Its headers can still set the OTP
    // token, as with the other authorization requests.
    return perform<AuthorizationRequest>(std::move(completion),
                                         [phoneNumber](RequestManager& manager, RequestId id, const auto& done) {
                                             return manager.verifyPhoneNumber(phoneNumber, id, done);
                                         });
}

RequestId NetworkEngine::loginWithPhone(const LoginWithPhoneInput& input, AccessCompletion<User> completion) {
    // The input is captured by value, because a parked or repeated run can come after the caller's
    // object is gone. The same holds for the captures of the other operations.
    return perform<AuthorizationRequest>(storingTokens(std::move(completion)),
                                         [input](RequestManager& manager, RequestId id, const auto& done) {
                                             return manager.loginWithPhone(input, id, done);
                                         });
}

// --- API host, signed with the access token

// The operations whose route takes only the access token.
#define PARLON_ACCESS_OPERATION(operation, Value)                                                          \
    RequestId NetworkEngine::operation(AccessCompletion<Value> completion) {                               \
        return perform<AccessTokenRequest>(                                                                \
            std::move(completion),                                                                         \
            [](RequestManager& manager, const std::string& token, RequestId id, const auto& done) {        \
                return manager.operation(token, id, done);                                                 \
            });                                                                                            \
    }

// Each use defines a whole method. The first argument names both the engine's method and the one
// called on the request manager, so the two names must match: fetchLocations becomes a member
// whose run calls manager.fetchLocations(token, id, done).
PARLON_ACCESS_OPERATION(fetchLocations, std::vector<Location>)
PARLON_ACCESS_OPERATION(fetchLocationsCategories, std::shared_ptr<const LocationResponse>)
PARLON_ACCESS_OPERATION(locationsLastChange, LocationTimestamp)
PARLON_ACCESS_OPERATION(fetchLocationsAddress, std::vector<LocationAddress>)
PARLON_ACCESS_OPERATION(fetchOptimalLocation, Region)
PARLON_ACCESS_OPERATION(obtainDNSGuardDomains, DNSGuard)
PARLON_ACCESS_OPERATION(defaults, DefaultValues)
PARLON_ACCESS_OPERATION(account, Account)
PARLON_ACCESS_OPERATION(version, AppVersion)
PARLON_ACCESS_OPERATION(credential, Credential)
PARLON_ACCESS_OPERATION(accountAuthenticationToken, AccountAuthenticationToken)

#undef PARLON_ACCESS_OPERATION

RequestId NetworkEngine::me(AccessCompletion<User> completion) {
    // Uses the access token like its neighbours but yields an identity, so its tokens go to the
    // session service as after a login. That is why it cannot use the macro above.
    return perform<AccessTokenRequest>(
        storingTokens(std::move(completion)),
        [](RequestManager& manager, const std::string& token, RequestId id, const auto& done) {
            return manager.me(token, id, done);
        });
}

RequestId NetworkEngine::obtainVPNServer(const std::string& region, const std::string& protocol, int type,
                                         AccessCompletion<VPNServer> completion) {
    // The arguments are fixed in the handler while the token comes with each run, so a run
    // repeated after a 401 asks for the same server with the token it is then given.
    return perform<AccessTokenRequest>(
        std::move(completion),
        [region, protocol, type](RequestManager& manager, const std::string& token, RequestId id, const auto& done) {
            return manager.obtainVPNServer(region, protocol, type, token, id, done);
        });
}

RequestId NetworkEngine::obtainConfigs(const std::vector<ServerConfigType>& types,
                                       AccessCompletion<ConfigsResponse> completion) {
    // The list is copied into the handler, so a later change by the caller does not reach a parked
    // request.
    return perform<AccessTokenRequest>(
        std::move(completion),
        [types](RequestManager& manager, const std::string& token, RequestId id, const auto& done) {
            return manager.obtainConfigs(types, token, id, done);
        });
}

RequestId NetworkEngine::obtainProxyServer(const std::string& region, const std::string& protocol, int type,
                                           AccessCompletion<ProxyServer> completion) {
    // region and protocol are both strings, so the compiler would not notice a swap; keep this
    // order down to the executor.
    return perform<AccessTokenRequest>(
        std::move(completion),
        [region, protocol, type](RequestManager& manager, const std::string& token, RequestId id, const auto& done) {
            return manager.obtainProxyServer(region, protocol, type, token, id, done);
        });
}

RequestId NetworkEngine::obtainWireGuardServer(const std::string& region, const std::string& protocol, int type,
                                               const std::string& publicKey, AccessCompletion<VPNServer> completion) {
    // Adds the caller's public key to the inputs of obtainVPNServer and yields the same type of
    // answer.
    return perform<AccessTokenRequest>(
        std::move(completion), [region, protocol, type, publicKey](RequestManager& manager, const std::string& token,
                                                                   RequestId id, const auto& done) {
            return manager.obtainWireGuardServer(region, protocol, type, publicKey, token, id, done);
        });
}

RequestId NetworkEngine::setupDeviceToken(const std::string& deviceToken,
                                          AccessCompletion<codrel::MessageResponse> completion) {
    // Two tokens meet here: deviceToken comes from the caller, token from the gate. The device
    // token goes first in the manager's call.
    return perform<AccessTokenRequest>(
        std::move(completion),
        [deviceToken](RequestManager& manager, const std::string& token, RequestId id, const auto& done) {
            return manager.setupDeviceToken(deviceToken, token, id, done);
        });
}

void NetworkEngine::alive() {
    // Never registered, never parked, heard by nobody.
    const auto request = AccessTokenRequest::create();
    // As the request is not in the storage, handleFailure finds no entry for its id. A 401 on it
    // therefore starts neither a refresh nor a retry.
    request->setExecutionHandler([manager = std::weak_ptr<RequestManager>(requestManager_),
                                  id = request->id()](const std::string& token) -> ExecutorTask {
        const auto live = manager.lock();
        return live ? live->alive(token, id, {}) : nullptr;
    });
    // The gate still applies, although nobody is told of a refusal.
    tokenService_->validateAccess(request, {});
}

// The handler leaves the token unnamed but must accept it, since perform passes one to the handler
// of each kind that is not a Request<void>.
RequestId NetworkEngine::obtainUpdateLinks(AccessCompletion<UpdateInfo> completion) {
    // Gated on the access token, though the route sends none.
    return perform<AccessTokenRequest>(std::move(completion),
                                       [](RequestManager& manager, const std::string&, RequestId id,
                                          const auto& done) { return manager.obtainUpdateLinks(id, done); });
}

RequestId NetworkEngine::checkAvailability(AccessCompletion<EmptyResponse> completion) {
    // Needs no token, so it can be sent before a login or after a sign-out. It can still be parked
    // like the others.
    return perform<GuestRequest>(std::move(completion), [](RequestManager& manager, RequestId id, const auto& done) {
        return manager.checkAvailability(id, done);
    });
}

RequestId NetworkEngine::sendEvent(AnalyticsEvent event, const AnalyticsProperties& eventProperties,
                                   const AnalyticsProperties& userProperties,
                                   AccessCompletion<std::vector<std::string>> completion) {
    // Both sets of properties are captured by value, so an event whose start is parked keeps the
    // values from the moment of the call.
    return perform<AnalyticsRequest>(std::move(completion), [event, eventProperties, userProperties](
                                                                RequestManager& manager, RequestId id,
                                                                const auto& done) {
        return manager.send(event, eventProperties, userProperties, id, done);
    });
}

}  // namespace parlon
