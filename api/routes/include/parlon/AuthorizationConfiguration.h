#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "codrel/NetworkConfiguration.h"
#include "platform/error/Error.h"

namespace parlon {

// One authorization host: the domain followed by /auth, the process's shared session, and
// "User-Agent" on every request when a user agent is given.
class AuthorizationConfiguration : public codrel::NetworkConfiguration {
    struct Private {
        explicit Private() = default;
    };

public:
    // A domain that is not an absolute http(s) URL with a host gives `malformedURL` described
    // "Wrong api string": rotation hands domains from outside.
    static std::expected<std::shared_ptr<AuthorizationConfiguration>, platform::Error> create(
        std::string_view apiURL, std::optional<std::string> userAgent, codrel::PinningMode pinningMode);

    AuthorizationConfiguration(Private, platform::URL baseURL, std::optional<codrel::TextDictionary> headers,
                               codrel::PinningMode pinningMode);

    std::optional<codrel::TextDictionary> headers() const override;
    void setHeaders(std::optional<codrel::TextDictionary> headers);

private:
    mutable std::mutex mutex_;
    std::optional<codrel::TextDictionary> headers_;
};

}  // namespace parlon
