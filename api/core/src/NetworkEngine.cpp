/*
 * Builds the engine from its settings and then acts as the hub between the request manager, the
 * session service, the domain rotator and the optional events monitor. These parts report back
 * through delegate and observer calls on the engine, which turns them into token updates, retries,
 * domain switches and notices to session observers. A failed run arrives in handleFailure, which
 * either takes charge of its fail handler or lets the failure go to the caller; requestDidFinish
 * later clears the stored request.
 */
#include "parlon/NetworkEngine.h"

#include <utility>

#include "codrel/CodrelError.h"
#include "codrel/ExecutorConfiguration.h"
#include "parlon/AuthorizationRequest.h"
#include "parlon/ExceptionHandlerProxy.h"
#include "parlon/IdentifiedMetadata.h"
#include "parlon/RefreshTokenRequest.h"
#include "platform/error/Fatal.h"
#include "platform/urlsession/URLError.h"

namespace parlon {

namespace {

// A missing setting ends in platform::fatal, not in an error value. The reference points into the
// optional passed in and lives no longer than it.
template <class T>
const T& requiredSetting(const std::optional<T>& value, std::string_view name) {
    if (!value) platform::fatal("The network engine cannot work without the setting " + std::string(name));
    return *value;
}

}  // namespace

// An empty handler is allowed and leaves the context as constructed.
NetworkEngine::Creation NetworkEngine::create(const std::function<void(NetworkEngineInput&)>& contextHandler) {
    Context context;
    if (contextHandler) contextHandler(context);
    return create(context);
}

// An executor or dispatcher that cannot be built gives an error value, while a missing required
// setting is fatal. The first failure returns before the engine is made, so a caller never gets
// half an engine.
NetworkEngine::Creation NetworkEngine::create(const NetworkEngineInput& configuration) {
    const auto& domains = requiredSetting(configuration.domainConfiguration(), "domainConfiguration");
    auto rotator = AuthorizationDomainRotator::create(domains.authorizationDomains());
    const auto& userAgent = configuration.userAgent();
    const auto& pinning = configuration.pinningMode();
    const codrel::ExecutorConfiguration api{domains.apiDomain(), userAgent, pinning};
    // The rotator picks the starting host, so it has to exist before this configuration.
    const codrel::ExecutorConfiguration authorization{rotator->currentDomain(), userAgent, pinning};
    const codrel::ExecutorConfiguration analytics{domains.analyticsDomain(), userAgent, pinning};

    const auto& metadata = requiredSetting(configuration.metadata(), "metadata");
    auto apiExecutor = APIExecutor::create(api, metadata);
    if (!apiExecutor) return std::unexpected(std::move(apiExecutor.error()));

    const auto& udid = requiredSetting(configuration.udid(), "udid");
    auto authorizationExecutor = AuthorizationExecutor::create(authorization, IdentifiedMetadata(metadata, udid));
    if (!authorizationExecutor) return std::unexpected(std::move(authorizationExecutor.error()));
    // The rotator may move to any domain of the pool: each must build now.
    for (const auto& domain : domains.authorizationDomains()) {
        // The dispatcher is dropped again; only whether it can be built matters. For a pool of
        // three domains three are made, unless one fails first.
        if (auto dispatcher = (*authorizationExecutor)->makeDispatcher(domain); !dispatcher) {
            return std::unexpected(std::move(dispatcher.error()));
        }
    }

    if (!configuration.storage()) platform::fatal("The network engine cannot work without the setting storage");
    // Before the tokens, whose making blocks on the time sources: a bad domain refuses at once.
    auto analyticsExecutor = AnalyticsExecutor::create(analytics, metadata);
    if (!analyticsExecutor) return std::unexpected(std::move(analyticsExecutor.error()));
    // The sources and the wait fall back separately, so custom sources can go with the default
    // wait.
    auto tokensProvider = TokensProvider::create(
        configuration.storage(), configuration.timeSources().value_or(BaseTimeProvider::defaultTimeSources()),
        configuration.timeSourceWait().value_or(BaseTimeProvider::kDefaultWait), configuration.powerEvents());

    // The executors are copied as shared pointers, not moved, because the events monitor below
    // still needs the API executor.
    auto requestManager = RequestManager::create(*authorizationExecutor, *apiExecutor, *analyticsExecutor);
    std::shared_ptr<EventsMonitor> eventsMonitor;
    // Stays null when events are not wanted; the session callbacks test for that.
    if (configuration.shouldFetchEvents()) eventsMonitor = EventsMonitor::create(*apiExecutor, kFirstEventsInterval);
    auto tokenService = SessionService::create(std::move(tokensProvider), requestManager);

    // A shared pointer must own the engine before the next steps, which hand it out as observer
    // and delegate.
    auto engine = std::make_shared<NetworkEngine>(
        Private(), Parts{.requestManager = std::move(requestManager),
                         .tokenService = std::move(tokenService),
                         .eventsMonitor = std::move(eventsMonitor),
                         .authorizationDomainRotator = std::move(rotator)});
    // The service's observer list holds the engine weakly; the observation lasts while both live.
    engine->tokenService_->addObserver(engine);
    engine->requestManager_->setDelegate(engine);
    engine->authorizationDomainRotator_->setDelegate(engine);
    return engine;
}

NetworkEngine::NetworkEngine(Private, Parts parts)
    : requestManager_(std::move(parts.requestManager)),
      tokenService_(std::move(parts.tokenService)),
      eventsMonitor_(std::move(parts.eventsMonitor)),
      authorizationDomainRotator_(std::move(parts.authorizationDomainRotator)) {}

// The flag is stored before the release. A start being parked at the same moment is then either
// released here or sees the new value in perform and releases itself.
void NetworkEngine::setShouldPostpone(bool shouldPostpone) {
    shouldPostpone_.store(shouldPostpone);
    if (!shouldPostpone) requestPostponer_->release();
}

void NetworkEngine::setup(const std::shared_ptr<ExceptionHandling>& exceptionHandler) {
    ExceptionHandlerProxy::shared()->setHandler(exceptionHandler);
}

// Changes the hosts of a living engine only when all new dispatchers can be built. The API update
// comes last among the steps that can fail, because it is also the first that changes anything.
std::expected<void, platform::Error> NetworkEngine::updateDomainConfiguration(const DomainConfiguration& configuration) {
    const auto refuse = [](platform::Error error) -> std::expected<void, platform::Error> {
        log("Refused domains: " + platform::describe(error));
        return std::unexpected(std::move(error));
    };
    const auto& authorizationExecutor = requestManager_->authorizationExecutor();
    std::shared_ptr<AuthorizationExecutor::Dispatcher> firstAuthorization;
    for (const auto& domain : configuration.authorizationDomains()) {
        auto dispatcher = authorizationExecutor->makeDispatcher(domain);
        if (!dispatcher) return refuse(std::move(dispatcher.error()));
        // Only the first domain's dispatcher is kept for use; the others were built as a test.
        if (!firstAuthorization) firstAuthorization = std::move(*dispatcher);
    }
    auto analytics = requestManager_->analyticsExecutor()->makeDispatcher(configuration.analyticsDomain());
    if (!analytics) return refuse(std::move(analytics.error()));
    // Both API dispatchers or neither, so a refusal here still changes nothing.
    if (auto api = requestManager_->apiExecutor()->updateDispatchers(configuration.apiDomain()); !api) {
        return refuse(std::move(api.error()));
    }
    // No step from here on reports a failure, so none of them needs a way back.
    authorizationDomainRotator_->setDomains(configuration.authorizationDomains());
    // The events monitor sends through the same API executor, already rebuilt.
    authorizationExecutor->setDispatcher(std::move(firstAuthorization));
    requestManager_->analyticsExecutor()->setDispatcher(std::move(*analytics));
    return {};
}

// --- session

void NetworkEngine::validateSession(std::function<void(bool)> completion) {
    tokenService_->validateSession(std::move(completion));
}

std::shared_ptr<bedrune::ObservationToken> NetworkEngine::addObserver(
    const std::shared_ptr<NetworkEngineSessionObserver>& observer) {
    // The cast to the base type selects the general overload. Without it this method would call
    // itself without end.
    return addObserver(std::shared_ptr<NetworkEngineObserver>(observer));
}

void NetworkEngine::removeObserver(const std::shared_ptr<NetworkEngineSessionObserver>& observer) {
    // Cast for the same reason as in addObserver.
    removeObserver(std::shared_ptr<NetworkEngineObserver>(observer));
}

// Translates a service state into the matching call on each session observer. Three of the states
// become an invalid session and differ only in the reason: forceInvalidate, for example, arrives
// as logout.
void NetworkEngine::announce(SessionServiceState state) {
    notifyObservers<NetworkEngineSessionObserver>([this, state](NetworkEngineSessionObserver& observer) {
        switch (state) {
            case SessionServiceState::sessionValid:
                observer.networkEngineDidValidateSession(*this);
                return;
            case SessionServiceState::refreshFailed:
                observer.networkEngine(*this, SessionInvalidReason::refreshFailed);
                return;
            case SessionServiceState::forceInvalidate:
                observer.networkEngine(*this, SessionInvalidReason::logout);
                return;
            case SessionServiceState::tokensInvalid:
                observer.networkEngine(*this, SessionInvalidReason::tokensInvalid);
                return;
        }
    });
}

// Polling stops before the observers hear of the sign-out. Other states leave the monitor as it
// is, so a failed refresh is announced without stopping it here.
void NetworkEngine::sessionService(SessionService&, SessionServiceState state) {
    // After a sign-out nothing may poll with the old token.
    if (state == SessionServiceState::forceInvalidate && eventsMonitor_) {
        eventsMonitor_->stop();
        eventsMonitor_->setToken(std::nullopt);
    }
    announce(state);
}

// The monitor follows the access token. It gets the token before it is started, so that it does
// not begin with the old one.
void NetworkEngine::sessionServiceDidUpdateTokens(SessionService&) {
    if (!eventsMonitor_) return;
    if (auto token = tokensProvider()->accessToken()) {
        eventsMonitor_->setToken(std::move(token));
        eventsMonitor_->start();
    } else {
        eventsMonitor_->stop();
    }
}

// --- requests

void NetworkEngine::requestDidReceiveHeaders(const std::optional<codrel::HeaderFields>& headers, RequestId request) {
    // Only a stored authorization request may set the OTP token; the headers of other requests are
    // ignored.
    if (!storage_->request<AuthorizationRequest>(request)) return;
    if (!headers) return;
    // The request manager reports headers before it calls the completion, so an otpCheck made from
    // that completion finds the token already set.
    if (auto token = headers->value("token")) tokensProvider()->setOTPToken(std::move(token));
}

// Made on first need. The test and the making share one call of with, so that later callers get
// the same retryer.
std::shared_ptr<AuthorizationRetryer> NetworkEngine::makeRetryer() {
    return retryer_.with([this](std::shared_ptr<AuthorizationRetryer>& retryer) {
        if (!retryer) retryer = AuthorizationRetryer::create(tokenService_);
        return retryer;
    });
}

// Decides who ends a failed run. True means the engine has passed the fail handler on and the
// caller waits; false lets the request manager end the run at once. A 401 on an access request
// goes to the retryer, a 422 goes back to the caller, and a 500 on a login goes to the domain
// rotator.
bool NetworkEngine::handleFailure(const platform::Error& error, RequestId request, FailHandler failHandler) {
    const auto* codrel = error.as<codrel::CodrelError>();
    if (codrel && codrel->kind() == codrel::CodrelError::Kind::withStatus && codrel->status()) {
        switch (*codrel->status()) {
            case codrel::HTTPStatusCode::unauthorized:
                // A 401 on a login finds no access request here, leaves the switch and reaches the
                // rotation below.
                if (const auto access = storage_->request<AccessTokenRequest>(request)) {
                    const auto retryer = makeRetryer();
                    // If the retryer gives up it calls this closure, and nullopt keeps the errors
                    // already recorded for the run.
                    const auto hold = retryer->add(access, [failHandler] { failHandler(std::nullopt); });
                    // Its one re-run was refused again: the caller hears this answer.
                    if (hold == AuthorizationRetryer::Hold::refused) return false;
                    AuthorizationRetryer::log("Add for retrying");
                    if (hold == AuthorizationRetryer::Hold::mustRefresh) retryer->refresh();
                    return true;
                }
                break;
            // These four count as the server's final answer: no retry and no change of domain.
            case codrel::HTTPStatusCode::methodNotAllowed:
            case codrel::HTTPStatusCode::rangeNotSatisfiable:
            case codrel::HTTPStatusCode::unprocessableEntity:
            case codrel::HTTPStatusCode::locked:
                return false;
            default:
                break;
        }
    } else if (error.code() == platform::URLErrorCancelled) {
        // A cancelled run must not set off a rotation.
        return false;
    }
    // A request that is not stored, such as the one made by alive, has nothing that could be run
    // again.
    const auto stored = storage_->request(request);
    if (!stored) return false;
    if (std::dynamic_pointer_cast<AuthorizationRequest>(stored) || std::dynamic_pointer_cast<RefreshTokenRequest>(stored)) {
        authorizationDomainRotator_->rotate(stored, std::move(failHandler));
        return true;
    }
    return false;
}

// The request is looked up before it is removed, because its kind decides whether a rotation may
// end. For an unknown id the casts of a null pointer simply give null.
void NetworkEngine::requestDidFinish(RequestId request) {
    const auto stored = storage_->request(request);
    if (std::dynamic_pointer_cast<AuthorizationRequest>(stored) || std::dynamic_pointer_cast<RefreshTokenRequest>(stored)) {
        authorizationDomainRotator_->finishRotation();
    }
    storage_->remove(request);
    if (const auto retryer = retryer_.get()) retryer->forget(request);
}

void NetworkEngine::cancel(RequestId request) {
    storage_->cancel(request);
    // A cancelled check request would otherwise leave the rotation, and its waiting requests,
    // under way until some other authorization request ends.
    authorizationDomainRotator_->finishRotationForCheckRequest(request);
}

// --- domain rotation

void NetworkEngine::authorizationDomainRotatorDidStartRotation(AuthorizationDomainRotator&) {
    // Recorded before the observers are told, so that a failed rotation can announce this state
    // again.
    stateAtRotationStart_.set(tokenService_->lastState());
    notifyObservers<NetworkEngineSessionObserver>(
        [this](NetworkEngineSessionObserver& observer) { observer.networkEngineDidStartDomainRotation(*this); });
}

void NetworkEngine::authorizationDomainRotator(AuthorizationDomainRotator&, const std::string& domain) {
    // Every domain of the pool was built when it was configured.
    if (auto updated = requestManager_->updateAuthorizationDomain(domain); !updated) {
        log("Domain not changed: " + platform::describe(updated.error()));
    }
}

void NetworkEngine::authorizationDomainRotatorDidFinishRotation(AuthorizationDomainRotator&) {}

void NetworkEngine::authorizationDomainRotatorDidFailRotation(AuthorizationDomainRotator&) {
    // Nobody stays on "pending": the session is again what it was when the rotation began.
    if (const auto state = stateAtRotationStart_.get()) {
        announce(*state);
    } else {
        // With no state recorded the session is announced as valid, so observers that heard of the
        // start still hear of an end.
        announce(SessionServiceState::sessionValid);
    }
}

// Read at each call, so the rotator gets the token held now and not one from the start of the
// rotation.
std::optional<std::string> NetworkEngine::authorizationDomainRotatorRefreshToken(AuthorizationDomainRotator&) {
    return tokensProvider()->refreshToken();
}

}  // namespace parlon
