#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "bedrune/Loggable.h"

namespace facetta {

class PushNotificationsHandler;

class PushNotificationsHandlerDelegate {
public:
    virtual ~PushNotificationsHandlerDelegate() = default;

    virtual void pushNotificationsHandlerDidRequestRefresh(PushNotificationsHandler& handler) = 0;
};

// Turns a push's action into a request to its delegate. Main thread only.
class PushNotificationsHandler : public bedrune::Loggable<PushNotificationsHandler> {
public:
    static constexpr std::string_view kTypeName = "PushNotificationsHandler";

    enum class Action { refreshSubscription };

    static std::shared_ptr<PushNotificationsHandler> create();

    std::weak_ptr<PushNotificationsHandlerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<PushNotificationsHandlerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Only an object whose "action" is a known action's text reaches the delegate. Anything else
    // is outside input that may carry account data: the log gets its key names, never its values.
    void handleNotification(const nlohmann::json& userInfo);

private:
    std::weak_ptr<PushNotificationsHandlerDelegate> delegate_;
};

constexpr std::string_view rawValue(PushNotificationsHandler::Action) { return "refresh_subscription"; }

}  // namespace facetta
