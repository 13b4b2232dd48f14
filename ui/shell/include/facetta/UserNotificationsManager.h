#pragma once

#include <memory>
#include <string_view>

#include "bedrune/Loggable.h"
#include "platform/desktop/DesktopNotifications.h"

namespace facetta {

// Tells the user through the desktop's notifications that the VPN went on or off. A newer
// notification replaces the older one. Main thread only.
class UserNotificationsManager : public bedrune::Loggable<UserNotificationsManager> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "UserNotificationsManager";

    struct Notification {
        bool connected = false;
        bool killSwitchOn = false;

        static Notification vpn(bool connected, bool killSwitchOn) { return {connected, killSwitchOn}; }
    };

    // The process's instance, on the session bus.
    static std::shared_ptr<UserNotificationsManager> shared();
    static std::shared_ptr<UserNotificationsManager> create(
        std::shared_ptr<platform::DesktopNotifications> center);

    UserNotificationsManager(Private, std::shared_ptr<platform::DesktopNotifications> center);

    // Shown two seconds from now, unless a newer post comes first.
    void post(const Notification& notification);
    // The kill switch could not be turned on: a notification of its own, which no connection
    // notification replaces.
    void postKillSwitchFailure();

private:
    void schedule(platform::DesktopNotifications::Request request);

    const std::shared_ptr<platform::DesktopNotifications> center_;
};

}  // namespace facetta
