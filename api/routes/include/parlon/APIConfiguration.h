#pragma once

#include "parlon/HostConfiguration.h"

namespace parlon {

// The API host: the domain followed by /api/ (first version) or /api/v2 (second version).
class APIConfiguration final : public HostConfiguration {
public:
    using HostConfiguration::HostConfiguration;

    static std::expected<std::shared_ptr<APIConfiguration>, platform::Error> create(
        std::string_view apiURL, const std::optional<std::string>& userAgent, codrel::PinningMode pinningMode,
        bool isV2) {
        return make<APIConfiguration>(apiURL, isV2 ? "/api/v2" : "/api/", userAgent, std::move(pinningMode));
    }
};

}  // namespace parlon
