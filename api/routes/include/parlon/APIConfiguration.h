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

// The API host: the domain followed by /api/ (first version) or /api/v2 (second version), the
// process's shared session, and "User-Agent" on every request when a user agent is given.
class APIConfiguration : public codrel::NetworkConfiguration {
    struct Private {
        explicit Private() = default;
    };

public:
    // A domain that is not an absolute http(s) URL with a host gives `malformedURL` described
    // "Wrong api string".
    static std::expected<std::shared_ptr<APIConfiguration>, platform::Error> create(
        std::string_view apiURL, std::optional<std::string> userAgent, codrel::PinningMode pinningMode, bool isV2);

    APIConfiguration(Private, platform::URL baseURL, std::optional<codrel::TextDictionary> headers,
                     codrel::PinningMode pinningMode);

    std::optional<codrel::TextDictionary> headers() const override;
    void setHeaders(std::optional<codrel::TextDictionary> headers);

private:
    mutable std::mutex mutex_;
    std::optional<codrel::TextDictionary> headers_;
};

}  // namespace parlon
