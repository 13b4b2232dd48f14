/*
 * Makes the configuration for authorization requests: a checked domain with the auth path,
 * optional user agent headers and a pinning mode. Headers can be replaced after construction, so
 * both accessors take the same mutex.
 */
#include "parlon/AuthorizationConfiguration.h"

#include "DomainURL.h"
#include "codrel/SessionFactory.h"

namespace parlon {

std::expected<std::shared_ptr<AuthorizationConfiguration>, platform::Error> AuthorizationConfiguration::create(
    std::string_view apiURL, std::optional<std::string> userAgent, codrel::PinningMode pinningMode) {
    static const std::string kFailure = "Wrong api string";
    auto domain = detail::domainURL(apiURL, kFailure);
    if (!domain) return std::unexpected(std::move(domain.error()));
    auto base = detail::appendingPathComponent(*domain, "/auth", kFailure);
    if (!base) return std::unexpected(std::move(base.error()));
    // make_shared needs a constructor it can reach, so the Private tag is what steers creation
    // through create and its URL checks.
    return std::make_shared<AuthorizationConfiguration>(Private(), std::move(*base),
                                                        detail::userAgentHeaders(userAgent), std::move(pinningMode));
}

AuthorizationConfiguration::AuthorizationConfiguration(Private, platform::URL baseURL,
                                                       std::optional<codrel::TextDictionary> headers,
                                                       codrel::PinningMode pinningMode)
    : NetworkConfiguration(std::move(baseURL), codrel::make(codrel::SessionFactory::shared),
                           std::move(pinningMode)),
      headers_(std::move(headers)) {}

// Returns a copy made under the lock, so a later setHeaders does not change what the caller holds.
std::optional<codrel::TextDictionary> AuthorizationConfiguration::headers() const {
    std::lock_guard lock(mutex_);
    return headers_;
}

void AuthorizationConfiguration::setHeaders(std::optional<codrel::TextDictionary> headers) {
    std::lock_guard lock(mutex_);
    headers_ = std::move(headers);
}

}  // namespace parlon
