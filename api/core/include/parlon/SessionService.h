#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "bedrune/Observable.h"
#include "parlon/AccessTokenRequest.h"
#include "parlon/IdentityResponse.h"
#include "parlon/NetworkEngineTypes.h"
#include "parlon/OTPTokenRequest.h"
#include "parlon/RefreshTokenRequest.h"
#include "parlon/RequestManager.h"
#include "parlon/RequestSynchronizer.h"
#include "parlon/SessionServiceObserver.h"
#include "parlon/SessionServiceState.h"
#include "parlon/TokenRefresher.h"
#include "parlon/TokensProvider.h"
#include "platform/base/Guarded.h"

namespace parlon {

// The token gate of the backend client. Each gate decides with which token a request runs:
// at once with a valid token, after the one running refresh, or not at all (the gate's failure
// closure runs). Refreshes go one at a time through the refresh synchronizer. The service keeps
// the session state and announces each change, and every storing of tokens, to its observers
// on the calling thread.
class SessionService : public bedrune::Loggable<SessionService>,
                       public bedrune::Observable<SessionServiceObserver>,
                       public TokenRefresher,
                       public std::enable_shared_from_this<SessionService> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "SessionService";

    using State = SessionServiceState;
    using Synchronizer = RequestSynchronizer<std::optional<std::string>>;
    using Failure = std::function<void()>;

    static std::shared_ptr<SessionService> create(std::shared_ptr<TokensProvider> tokensProvider,
                                                  std::shared_ptr<RequestManager> requestManager);

    SessionService(Private, std::shared_ptr<TokensProvider> tokensProvider,
                   std::shared_ptr<RequestManager> requestManager);
    SessionService(const SessionService&) = delete;
    SessionService& operator=(const SessionService&) = delete;

    const std::shared_ptr<TokensProvider>& tokensProvider() const { return tokensProvider_; }
    const std::shared_ptr<RequestManager>& requestManager() const { return requestManager_; }
    const std::shared_ptr<Synchronizer>& refreshSynchronizer() const { return refreshSynchronizer_; }
    // None until the first announcement.
    std::optional<State> lastState() const { return lastState_.get(); }

    // Stores both tokens of the answer (none clears them) and announces the state the refresh
    // token gives: `sessionValid` or `tokensInvalid`; then tells that the tokens changed.
    void validateTokens(const std::optional<IdentityResponse>& identity);

    // Runs the request with a valid access token, refreshing it first when needed.
    void validateAccess(const std::shared_ptr<AccessTokenRequest>& request, Failure failure);
    // Runs the request with a valid refresh token; no refresh is tried.
    void validateRefreshAccess(const std::shared_ptr<RefreshTokenRequest>& request, Failure failure);
    // Runs the request with the one-time-password token, whatever its content.
    void validateOTPAccess(const std::shared_ptr<OTPTokenRequest>& request, Failure failure);
    // True at once while the access token is valid, else whether a refresh brought a new one.
    void validateSession(std::function<void(bool)> completion);

    void refreshToken(RefreshCompletion completion) override;

    // Clears both tokens and announces `forceInvalidate`.
    void invalidateTokens();

private:
    void runRefresh(const Synchronizer::FinishHandler& finish);
    void refreshDidEnd(NetworkEngineTypes::Result<IdentityResponse> result, const Synchronizer::FinishHandler& finish);
    // Tells the observers when the state differs from the one announced last.
    void announce(State state);

    const std::shared_ptr<TokensProvider> tokensProvider_;
    const std::shared_ptr<RequestManager> requestManager_;
    std::shared_ptr<Synchronizer> refreshSynchronizer_;
    platform::Guarded<std::optional<State>> lastState_;
};

}  // namespace parlon
