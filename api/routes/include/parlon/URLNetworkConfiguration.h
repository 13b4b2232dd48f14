#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "codrel/NetworkConfiguration.h"
#include "platform/error/Error.h"

namespace parlon {

// One absolute URL on the process's shared session, unpinned and without headers of its own:
// the time probes' configuration. Plain http is accepted.
class URLNetworkConfiguration : public codrel::NetworkConfiguration {
    struct Private {
        explicit Private() = default;
    };

public:
    // A text that is not an absolute http(s) URL with a host gives `malformedURL` described
    // "Wrong url string".
    static std::expected<std::shared_ptr<URLNetworkConfiguration>, platform::Error> create(
        std::string_view urlString);

    URLNetworkConfiguration(Private, platform::URL url);
};

}  // namespace parlon
