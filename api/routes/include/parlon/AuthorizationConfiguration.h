/*
 * Binds the shared host factory to the authorization base path; a refused domain comes back as the
 * error from `make`, and no configuration object is created.
 */
#pragma once

#include "parlon/HostConfiguration.h"

namespace parlon {

// One authorization host: the domain followed by /auth.
class AuthorizationConfiguration final : public HostConfiguration {
public:
    using HostConfiguration::HostConfiguration;

    static std::expected<std::shared_ptr<AuthorizationConfiguration>, platform::Error> create(
        std::string_view apiURL, const std::optional<std::string>& userAgent,
        codrel::PinningMode pinningMode) {
        return make<AuthorizationConfiguration>(apiURL, "/auth", userAgent, std::move(pinningMode));
    }
};

}  // namespace parlon
