#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codrel/NetworkConfiguration.h"
#include "platform/base/Guarded.h"
#include "platform/error/Error.h"

namespace parlon {

// One backend host: the domain followed by the host's base path, the process's shared session,
// and "User-Agent" on every request when a user agent is given (an empty one included). The API
// and authorization hosts differ only in their base path; each is a name for this class with
// its own `create`.
class HostConfiguration : public codrel::NetworkConfiguration {
protected:
    struct Private {
        explicit Private() = default;
    };

public:
    HostConfiguration(Private, platform::URL baseURL, const std::optional<std::string>& userAgent,
                      codrel::PinningMode pinningMode);

    std::optional<codrel::TextDictionary> headers() const override;
    void setHeaders(std::optional<codrel::TextDictionary> headers);

protected:
    // A domain that is not an absolute http(s) URL with a host gives `malformedURL` described
    // "Wrong api string": domains also come from outside (domain files, rotation).
    template <class Host>
    static std::expected<std::shared_ptr<Host>, platform::Error> make(
        std::string_view domain, std::string_view basePath, const std::optional<std::string>& userAgent,
        codrel::PinningMode pinningMode) {
        auto url = baseURL(domain, basePath);
        if (!url) return std::unexpected(std::move(url.error()));
        return std::make_shared<Host>(Private(), std::move(*url), userAgent, std::move(pinningMode));
    }

private:
    static std::expected<platform::URL, platform::Error> baseURL(std::string_view domain,
                                                                 std::string_view basePath);

    platform::Guarded<std::optional<codrel::TextDictionary>> headers_;
};

}  // namespace parlon
