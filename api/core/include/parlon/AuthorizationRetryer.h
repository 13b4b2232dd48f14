#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "parlon/AccessTokenRequest.h"
#include "parlon/Retryer.h"
#include "parlon/TokenRefresher.h"

namespace parlon {

// Holds access-token requests refused with 401, asks the session service for one refresh, and
// then runs every held request again with the new access token, or fails each of them once
// when none came.
class AuthorizationRetryer : public Retryer<AccessTokenRequest>,
                             public bedrune::Loggable<AuthorizationRetryer>,
                             public std::enable_shared_from_this<AuthorizationRetryer> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "AuthorizationRetryer";

    // The accessor is held weakly.
    static std::shared_ptr<AuthorizationRetryer> create(std::weak_ptr<TokenRefresher> accessor);

    AuthorizationRetryer(Private, std::weak_ptr<TokenRefresher> accessor);

    // Asks for a new access token; nothing happens when the accessor is gone.
    void refresh();
    // Runs the held requests with the token, or calls their failure handlers in arrival order.
    void finish(const std::optional<std::string>& token);

private:
    const std::weak_ptr<TokenRefresher> accessor_;
};

}  // namespace parlon
