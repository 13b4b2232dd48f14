/*
 * Keeps a token in memory and judges its validity against a base time advanced by a stopwatch. The
 * storage is read once, at construction; later reads are answered from memory, and setting a token
 * updates both. The mutex ties token, base and stopwatch together for each validity check.
 */
#include "TokenManager.h"

#include <charconv>

namespace parlon::detail {

TokenManager::TokenManager(std::string tokenName, std::shared_ptr<bedrune::SensitiveStringStorage> tokenStorage,
                           double baseTimestamp, std::shared_ptr<bedrune::Stopwatch> stopwatch)
    : tokenName_(std::move(tokenName)),
      tokenStorage_(std::move(tokenStorage)),
      stopwatch_(std::move(stopwatch)),
      baseTimestamp_(baseTimestamp),
      token_(tokenStorage_->text(tokenName_)) {
    stopwatch_->reset();
}

std::optional<std::string> TokenManager::token() const {
    std::lock_guard lock(mutex_);
    return token_;
}

void TokenManager::setToken(const std::optional<std::string>& token) {
    const std::string text = token.value_or("");
    {
        std::lock_guard lock(mutex_);
        token_ = text;
    }
    tokenStorage_->setText(tokenName_, text);
}

std::optional<double> TokenManager::expiry(const std::string& token) {
    // Searching from the end allows underscores inside the token: "a_b_1700" gives 1700. "abc",
    // "abc_" and "abc_17x" give none, since the number must fill the whole tail.
    const auto underscore = token.rfind('_');
    if (underscore == std::string::npos) return std::nullopt;
    const char* first = token.data() + underscore + 1;
    const char* last = token.data() + token.size();
    if (first == last) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

std::optional<std::string> TokenManager::validToken() const {
    std::optional<std::string> token;
    double now = 0;
    {
        // Base and reading together: a re-base between them would mix an old reading with a new base.
        std::lock_guard lock(mutex_);
        token = token_;
        now = baseTimestamp_ + stopwatch_->seconds();
    }
    if (!token) return std::nullopt;
    const auto expiresAt = expiry(*token);
    // Equality counts as expired.
    if (!expiresAt || !(*expiresAt > now)) return std::nullopt;
    return token;
}

bool TokenManager::isValid() const { return validToken().has_value(); }

void TokenManager::updateBaseTimestamp(double baseTimestamp) {
    std::lock_guard lock(mutex_);
    baseTimestamp_ = baseTimestamp;
    // Must go with the new base: 50 seconds left on the stopwatch would otherwise be added to a
    // base that already includes them.
    stopwatch_->reset();
}

}  // namespace parlon::detail
