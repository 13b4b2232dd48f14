#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "bedrune/SensitiveStringStorage.h"
#include "bedrune/Stopwatch.h"
#include "parlon/BaseTimeProvider.h"
#include "platform/base/Guarded.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/power/PowerEventSource.h"
#include "platform/power/PowerSubscription.h"

namespace parlon {

namespace detail {
class TokenManager;
}

// The backend client's three tokens. The access and refresh tokens live in the secure storage
// under "accessToken" and "refreshToken" as plain texts (a cleared one as the empty text); the
// one-time-password token lives in memory only.
//
// A token is valid while the number after its last "_" (seconds since 1970) lies beyond a
// trusted now: a base time from the time sources' "Date" headers plus a stopwatch that keeps
// counting through suspend, so the local clock plays no part. The base is taken when the
// provider is made (which blocks the caller while the sources are probed) and again after every
// wake, on a queue of the provider's own.
class TokensProvider : public bedrune::Loggable<TokensProvider>, public std::enable_shared_from_this<TokensProvider> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "TokensProvider";
    static constexpr std::string_view kAccessTokenKey = "accessToken";
    static constexpr std::string_view kRefreshTokenKey = "refreshToken";

    // A running stopwatch for each token; by default one over the boot-time clock.
    using StopwatchFactory = std::function<std::shared_ptr<bedrune::Stopwatch>()>;

    // Blocks while the time sources are probed (up to `timeSourceWait` each). Wakes come from
    // `powerEvents` (the process's shared source when none is given).
    static std::shared_ptr<TokensProvider> create(
        std::shared_ptr<bedrune::SensitiveStringStorage> keychain,
        std::vector<std::string> timeSources = BaseTimeProvider::defaultTimeSources(),
        std::chrono::nanoseconds timeSourceWait = BaseTimeProvider::kDefaultWait,
        std::shared_ptr<platform::PowerEventSource> powerEvents = nullptr, StopwatchFactory stopwatchFactory = {});

    TokensProvider(Private, std::shared_ptr<bedrune::SensitiveStringStorage> keychain,
                   std::shared_ptr<BaseTimeProvider> baseTimeProvider, StopwatchFactory stopwatchFactory);
    TokensProvider(const TokensProvider&) = delete;
    TokensProvider& operator=(const TokensProvider&) = delete;
    ~TokensProvider();

    std::optional<std::string> accessToken() const;
    void setAccessToken(const std::optional<std::string>& token);
    std::optional<std::string> refreshToken() const;
    void setRefreshToken(const std::optional<std::string>& token);

    bool isAccessTokenValid() const;
    bool isRefreshTokenValid() const;
    // The token when it is valid, judged on the same reading of it.
    std::optional<std::string> validAccessToken() const;
    std::optional<std::string> validRefreshToken() const;

    std::optional<std::string> otpToken() const { return otpToken_.get(); }
    void setOTPToken(std::optional<std::string> token) { otpToken_.set(std::move(token)); }

    // Takes the trusted time again and restarts both tokens' stopwatches from it. Blocks while
    // the sources are probed.
    void didWake();

    const std::shared_ptr<BaseTimeProvider>& baseTimeProvider() const { return baseTimeProvider_; }
    const std::shared_ptr<bedrune::SensitiveStringStorage>& keychain() const { return keychain_; }

private:
    void start(const std::shared_ptr<platform::PowerEventSource>& powerEvents);

    const std::shared_ptr<BaseTimeProvider> baseTimeProvider_;
    const std::shared_ptr<bedrune::SensitiveStringStorage> keychain_;
    std::unique_ptr<detail::TokenManager> accessTokenManager_;
    std::unique_ptr<detail::TokenManager> refreshTokenManager_;
    platform::Guarded<std::optional<std::string>> otpToken_;
    // Wakes re-base here, never on the power source's queue, which others share.
    const std::shared_ptr<platform::DispatchQueue> wakeQueue_;
    platform::PowerSubscription wakeSubscription_;
};

}  // namespace parlon
