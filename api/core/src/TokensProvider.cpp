/*
 * Offers the access and refresh tokens through two token managers that share one storage and start
 * from the same base time. Reads, writes and validity checks go straight to the manager concerned.
 * A wake event from the power source is passed to a private serial queue, where a new base time is
 * fetched and given to both managers.
 */
#include "parlon/TokensProvider.h"

#include "TokenManager.h"
#include "bedrune/ContinuousStopwatch.h"

namespace parlon {

std::shared_ptr<TokensProvider> TokensProvider::create(std::shared_ptr<bedrune::SensitiveStringStorage> keychain,
                                                       std::vector<std::string> timeSources,
                                                       std::chrono::nanoseconds timeSourceWait,
                                                       std::shared_ptr<platform::PowerEventSource> powerEvents,
                                                       StopwatchFactory stopwatchFactory) {
    auto provider = std::make_shared<TokensProvider>(Private(), std::move(keychain),
                                                     BaseTimeProvider::create(timeSources, timeSourceWait),
                                                     std::move(stopwatchFactory));
    // Subscribing waits until the provider is owned by a shared pointer: inside the constructor
    // weak_from_this would still be empty, and the wake handler would never reach the provider.
    provider->start(powerEvents ? powerEvents : platform::PowerEventSource::shared());
    return provider;
}

TokensProvider::TokensProvider(Private, std::shared_ptr<bedrune::SensitiveStringStorage> keychain,
                               std::shared_ptr<BaseTimeProvider> baseTimeProvider, StopwatchFactory stopwatchFactory)
    : baseTimeProvider_(std::move(baseTimeProvider)),
      keychain_(std::move(keychain)),
      wakeQueue_(platform::DispatchQueue::serial("TokensProvider")) {
    // The factory is called once for each manager, because a manager resets its stopwatch whenever
    // it takes a new base.
    if (!stopwatchFactory) {
        stopwatchFactory = [] { return std::shared_ptr<bedrune::Stopwatch>(bedrune::ContinuousStopwatch::create()); };
    }
    // Read once for both, so that the two tokens are judged from the same starting time rather
    // than from two separate readings.
    const double base = baseTimeProvider_->currentTime();
    accessTokenManager_ = std::make_unique<detail::TokenManager>(std::string(kAccessTokenKey), keychain_, base,
                                                                 stopwatchFactory());
    refreshTokenManager_ = std::make_unique<detail::TokenManager>(std::string(kRefreshTokenKey), keychain_, base,
                                                                  stopwatchFactory());
}

// Defined here, where TokenManager is a complete type, as the unique pointers need in order to
// delete their managers.
TokensProvider::~TokensProvider() = default;

void TokensProvider::start(const std::shared_ptr<platform::PowerEventSource>& powerEvents) {
    // The handler runs on the source's queue, which others share: it only posts the re-base, so
    // that probing the sources holds neither that queue nor the main loop.
    wakeSubscription_ = powerEvents->subscribe(
        [weak = weak_from_this(), queue = wakeQueue_](platform::PowerEvent event) {
            if (event != platform::PowerEvent::wake) return;
            queue->async([weak] {
                if (const auto provider = weak.lock()) provider->didWake();
            });
        });
}

std::optional<std::string> TokensProvider::accessToken() const { return accessTokenManager_->token(); }

// Setting none keeps an empty text, so accessToken() then returns an empty string rather than
// none. It carries no expiry and therefore counts as invalid; callers should test validity, not
// mere presence.
void TokensProvider::setAccessToken(const std::optional<std::string>& token) { accessTokenManager_->setToken(token); }

std::optional<std::string> TokensProvider::refreshToken() const { return refreshTokenManager_->token(); }

void TokensProvider::setRefreshToken(const std::optional<std::string>& token) {
    refreshTokenManager_->setToken(token);
}

bool TokensProvider::isAccessTokenValid() const { return accessTokenManager_->isValid(); }

bool TokensProvider::isRefreshTokenValid() const { return refreshTokenManager_->isValid(); }

std::optional<std::string> TokensProvider::validAccessToken() const { return accessTokenManager_->validToken(); }

std::optional<std::string> TokensProvider::validRefreshToken() const { return refreshTokenManager_->validToken(); }

void TokensProvider::didWake() {
    // Fetched before either manager is touched, so no manager's lock is held during the fetch and
    // validity checks can go on with the old base. The managers are then updated one after the
    // other, not as one atomic step.
    const double base = baseTimeProvider_->currentTime();
    accessTokenManager_->updateBaseTimestamp(base);
    refreshTokenManager_->updateBaseTimestamp(base);
}

}  // namespace parlon
