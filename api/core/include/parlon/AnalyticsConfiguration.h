#pragma once

#include "parlon/HostConfiguration.h"

namespace parlon {

// The analytics host: the domain followed by /v1/amplitude, the shared session, the given
// pinning mode, and no "User-Agent".
class AnalyticsConfiguration final : public HostConfiguration {
public:
    using HostConfiguration::HostConfiguration;

    // A domain that is not an absolute http(s) URL with a host gives `malformedURL` described
    // "Wrong api string".
    static std::expected<std::shared_ptr<AnalyticsConfiguration>, platform::Error> create(
        std::string_view domain, codrel::PinningMode pinningMode) {
        return make<AnalyticsConfiguration>(domain, "/v1/amplitude", std::nullopt, std::move(pinningMode));
    }
};

}  // namespace parlon
