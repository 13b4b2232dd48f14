#pragma once

#include <functional>
#include <optional>
#include <string>

namespace parlon {

// Refreshes the access token, one refresh at a time for every caller.
class TokenRefresher {
public:
    // The new access token, or none when the refresh could not be made or failed.
    using RefreshCompletion = std::function<void(const std::optional<std::string>&)>;

    virtual ~TokenRefresher() = default;

    // The completion joins the running refresh, or starts one when none runs; it is called once.
    virtual void refreshToken(RefreshCompletion completion) = 0;
};

}  // namespace parlon
