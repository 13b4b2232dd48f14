/*
 * Has the access token refreshed, then re-runs the collected requests with the new token, or calls
 * their failure handlers when none came. The completion holds this object weakly, so a running
 * refresh does not keep it alive.
 */
#include "parlon/AuthorizationRetryer.h"

namespace parlon {

std::shared_ptr<AuthorizationRetryer> AuthorizationRetryer::create(std::weak_ptr<TokenRefresher> accessor) {
    return std::make_shared<AuthorizationRetryer>(Private(), std::move(accessor));
}

AuthorizationRetryer::AuthorizationRetryer(Private, std::weak_ptr<TokenRefresher> accessor)
    : accessor_(std::move(accessor)) {}

void AuthorizationRetryer::refresh() {
    const auto accessor = accessor_.lock();
    if (!accessor) return;
    accessor->refreshToken([weak = weak_from_this()](const std::optional<std::string>& token) {
        if (const auto retryer = weak.lock()) retryer->finish(token);
    });
}

void AuthorizationRetryer::finish(const std::optional<std::string>& token) {
    log(token ? "Peremoga" : "Zrada");
    // The requests and handlers are taken out first and run from the local result.
    const auto taken = take(token.has_value());
    if (token) {
        for (const auto& request : taken.requests) request->execute(*token);
    } else {
        for (const auto& failure : taken.failureHandlers) {
            if (failure) failure();
        }
    }
}

}  // namespace parlon
