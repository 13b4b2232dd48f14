/*
 * Replaces the backend's answers on the sign-in and identity routes with the identity fixture
 * carrying newly made tokens. The issuer and the installed handlers share one State behind a
 * mutex, as requests and the test may touch it from different threads. Changing the clock or the
 * lifetimes affects tokens made afterwards, while those already issued keep the expiry written
 * into their text.
 */
#include "testbed/FakeTokenIssuer.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <random>

namespace testbed {

struct FakeTokenIssuer::State {
    mutable std::mutex mutex;
    // Read from the system clock once and then standing still: time moves by setNow alone, so a
    // test can predict each expiry.
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    double accessLifetime = 3600;
    double refreshLifetime = 86400;
    std::string lastAccess;
    std::string lastRefresh;
    std::vector<std::string> issued;

    // The identity fixture with a new pair of tokens.
    FakeAnswer identity(bool withOTPToken) {
        auto body = FakeBackend::fixture("identity");
        std::vector<std::pair<std::string, std::string>> headers;
        {
            std::lock_guard lock(mutex);
            // With now at 1000 and the default lifetimes, the access token ends in "_4600" and the
            // refresh token in "_87400".
            lastAccess = token(now + accessLifetime);
            lastRefresh = token(now + refreshLifetime);
            issued.push_back(lastAccess);
            issued.push_back(lastRefresh);
            body["data"]["accessToken"] = lastAccess;
            body["data"]["refreshToken"] = lastRefresh;
            if (withOTPToken) {
                // This token is listed in issued but leaves lastAccess alone, so lastAccessToken
                // still gives the one in the body.
                issued.push_back(token(now + accessLifetime));
                headers.emplace_back("token", issued.back());
            }
        }
        auto answer = FakeAnswer::json(body);
        for (auto& header : headers) answer.headers.push_back(std::move(header));
        return answer;
    }
};

FakeTokenIssuer::FakeTokenIssuer(FakeBackend& backend) : state_(std::make_shared<State>()) {
    // The handlers hold the state weakly, so the backend does not keep it alive; once the issuer's
    // state is gone they answer with the unchanged fixture.
    const std::weak_ptr<State> weak = state_;
    const auto install = [&backend, weak](const std::string& path, bool withOTPToken) {
        backend.setHandler("POST", path, [weak, withOTPToken](const FakeBackendRequest&) {
            const auto state = weak.lock();
            if (!state) return FakeAnswer::json(FakeBackend::fixture("identity"));
            return state->identity(withOTPToken);
        });
    };
    install("/auth/login/", false);
    install("/auth/register/", true);
    install("/auth/refresh-token/", false);
    install("/auth/otp/", false);
    install("/auth/otp-recovery/", false);
    install("/api/me/", false);
}

void FakeTokenIssuer::setNow(double secondsSince1970) {
    std::lock_guard lock(state_->mutex);
    state_->now = secondsSince1970;
}

double FakeTokenIssuer::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

void FakeTokenIssuer::setLifetimes(double accessSeconds, double refreshSeconds) {
    std::lock_guard lock(state_->mutex);
    state_->accessLifetime = accessSeconds;
    state_->refreshLifetime = refreshSeconds;
}

std::string FakeTokenIssuer::lastAccessToken() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastAccess;
}

std::string FakeTokenIssuer::lastRefreshToken() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastRefresh;
}

std::vector<std::string> FakeTokenIssuer::issued() const {
    std::lock_guard lock(state_->mutex);
    return state_->issued;
}

// Takes no lock, because identity calls it with the mutex held and std::mutex must not be locked
// twice by one thread. The random part keeps tokens with the same expiry apart, and floor drops
// the fraction: 4600.9 gives "_4600".
std::string FakeTokenIssuer::token(double expiry) {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string text;
    for (int i = 0; i < 24; ++i) text += kAlphabet[pick(generator)];
    return text + "_" + std::to_string(static_cast<long long>(std::floor(expiry)));
}

}  // namespace testbed
