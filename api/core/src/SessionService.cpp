/*
 * Gates requests on stored tokens and renews the access token when it is no longer valid. A gated
 * request runs at once with a valid token; otherwise its completion joins the refresh
 * synchronizer, whose run sends the refresh token through the request manager. The result comes
 * back through refreshDidEnd, which stores the new tokens before the waiting completions are given
 * the access token. Changes of session state go to the observers along the way.
 */
#include "parlon/SessionService.h"

#include "parlon/IdentityDescription.h"

namespace parlon {

std::shared_ptr<SessionService> SessionService::create(std::shared_ptr<TokensProvider> tokensProvider,
                                                       std::shared_ptr<RequestManager> requestManager) {
    auto service = std::make_shared<SessionService>(Private(), std::move(tokensProvider), std::move(requestManager));
    // Set after construction because the callback needs a weak pointer to the finished service. A
    // strong one would form a cycle, service to synchronizer to callback and back, and neither
    // would be freed.
    service->refreshSynchronizer_ = Synchronizer::create(
        "Optional<String>", [weak = std::weak_ptr<SessionService>(service)](Synchronizer::FinishHandler finish) {
            if (const auto live = weak.lock()) live->runRefresh(finish);
        });
    return service;
}

SessionService::SessionService(Private, std::shared_ptr<TokensProvider> tokensProvider,
                               std::shared_ptr<RequestManager> requestManager)
    : tokensProvider_(std::move(tokensProvider)), requestManager_(std::move(requestManager)) {}

void SessionService::announce(State state) {
    // Comparing and storing happen in one step, and observers are called after it. Announcing
    // sessionValid twice in a row notifies them once; a different state in between makes the
    // second one count again.
    const bool changed = lastState_.with([state](std::optional<State>& last) {
        if (last == state) return false;
        last = state;
        return true;
    });
    if (!changed) return;
    notifyObservers([this, state](SessionServiceObserver& observer) { observer.sessionService(*this, state); });
}

// Without an identity both tokens are cleared, and the cleared refresh token leads to
// tokensInvalid. The tokens are stored before anyone is notified, so an observer that reads them
// back gets the new ones. The update notice goes out even when the state is unchanged.
void SessionService::validateTokens(const std::optional<IdentityResponse>& identity) {
    log("Validate tokens with " + platform::describe(identity));
    tokensProvider_->setAccessToken(identity ? std::optional(identity->accessToken) : std::nullopt);
    tokensProvider_->setRefreshToken(identity ? std::optional(identity->refreshToken) : std::nullopt);
    // The access token plays no part: an expired one is refreshed when it is needed.
    announce(tokensProvider_->isRefreshTokenValid() ? State::sessionValid : State::tokensInvalid);
    notifyObservers([this](SessionServiceObserver& observer) { observer.sessionServiceDidUpdateTokens(*this); });
}

void SessionService::validateAccess(const std::shared_ptr<AccessTokenRequest>& request, Failure failure) {
    if (const auto token = tokensProvider_->validAccessToken()) {
        log("Access validation successfully");
        request->execute(*token);
        return;
    }
    // The completion owns the request, which keeps it alive while the refresh is under way. A
    // missing token means the refresh failed, and the request is then never executed from here.
    refreshToken([request, failure = std::move(failure)](const std::optional<std::string>& token) {
        if (token) {
            log("Access validation successfully");
            request->execute(*token);
        } else {
            if (failure) failure();
            log("Access validation failed");
        }
    });
}

void SessionService::validateRefreshAccess(const std::shared_ptr<RefreshTokenRequest>& request, Failure failure) {
    // No refresh is tried here: the refresh token is itself what a renewal needs, so an invalid
    // one goes straight to the failure.
    if (const auto token = tokensProvider_->validRefreshToken()) {
        request->execute(*token);
    } else if (failure) {
        failure();
    }
}

void SessionService::validateOTPAccess(const std::shared_ptr<OTPTokenRequest>& request, Failure failure) {
    if (const auto token = tokensProvider_->otpToken()) {
        request->execute(*token);
    } else if (failure) {
        failure();
    }
}

void SessionService::validateSession(std::function<void(bool)> completion) {
    if (tokensProvider_->isAccessTokenValid()) {
        if (completion) completion(true);
        return;
    }
    refreshToken([completion = std::move(completion)](const std::optional<std::string>& token) {
        if (completion) completion(token.has_value());
    });
}

void SessionService::refreshToken(RefreshCompletion completion) {
    // The completion is handed over first, and only the caller for whom join returns true goes on
    // to start the run. This lets several callers wait on one refresh.
    if (!refreshSynchronizer_->join(std::move(completion))) return;
    refreshSynchronizer_->requestCallHandler()(
        [weak = std::weak_ptr<Synchronizer>(refreshSynchronizer_)](const std::optional<std::string>& token) {
            if (const auto synchronizer = weak.lock()) synchronizer->finish(token);
        });
}

void SessionService::runRefresh(const Synchronizer::FinishHandler& finish) {
    // An expired refresh token ends the run here, without a network call, and the waiting
    // completions receive no token.
    const auto token = tokensProvider_->validRefreshToken();
    if (!token) {
        finish(std::nullopt);
        announce(State::tokensInvalid);
        return;
    }
    log("ʕ•ᴥ•ʔ ʕ•ᴥ•ʔ REFRESH BEARER TOKEN ʕ•ᴥ•ʔ ʕ•ᴥ•ʔ");
    // Never registered: it lives only while it is started, and no failure decision finds it.
    const auto request = RefreshTokenRequest::create();
    // The handler is stored in the request, so it captures the id rather than the request: owning
    // the request would be a cycle. The service is held weakly too, so a late answer does not
    // prolong its life.
    request->setExecutionHandler([manager = std::weak_ptr<RequestManager>(requestManager_),
                                  weak = weak_from_this(), id = request->id(),
                                  finish](const std::string& refresh) -> ExecutorTask {
        const auto live = manager.lock();
        if (!live) return nullptr;
        return live->refreshToken(refresh, id, [weak, finish](NetworkEngineTypes::Result<IdentityResponse> result) {
            if (const auto service = weak.lock()) service->refreshDidEnd(std::move(result), finish);
        });
    });
    request->execute(*token);
}

void SessionService::refreshDidEnd(NetworkEngineTypes::Result<IdentityResponse> result,
                                   const Synchronizer::FinishHandler& finish) {
    if (!result) {
        log("ʕ•ᴥ•ʔ ʕ•ᴥ•ʔ BEARER TOKEN ERROR " + platform::describe(result.error()) + " ʕ•ᴥ•ʔ ʕ•ᴥ•ʔ");
        announce(State::refreshFailed);
        // The stored tokens stay: the next gated request tries a refresh again.
        finish(std::nullopt);
        return;
    }
    // Stored before finishing, so that a completion which consults the provider again finds the
    // new tokens already in place.
    validateTokens(*result);
    finish(result->accessToken);
}

void SessionService::invalidateTokens() {
    log("Invalidate tokens");
    tokensProvider_->setAccessToken(std::nullopt);
    tokensProvider_->setRefreshToken(std::nullopt);
    // A state of its own lets observers tell a deliberate invalidation from tokens that were found
    // invalid.
    announce(State::forceInvalidate);
}

}  // namespace parlon
