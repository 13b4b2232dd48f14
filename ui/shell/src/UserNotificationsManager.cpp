/*
 * Turns connection changes and kill switch failures into desktop notifications. Each post method
 * fills a request with localized texts and passes it to schedule(), which hands it to the
 * notification centre with a fixed delay and logs the outcome. Posting belongs on the main thread.
 */
#include "facetta/UserNotificationsManager.h"

#include <QDBusConnection>
#include <chrono>
#include <optional>
#include <string>

#include "facetta/Localized.h"
#include "platform/bundle/Bundle.h"
#include "platform/describe/Describe.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

// Connected and disconnected notices share one identifier; a kill switch failure has its own, so
// the centre can tell it from a change of state.
constexpr auto kNotificationIdentifier = "vpn";
constexpr auto kKillSwitchIdentifier = "killswitch";
// Applies to both kinds, since both go through schedule().
constexpr auto kDeliveryDelay = std::chrono::seconds(2);

}  // namespace

std::shared_ptr<UserNotificationsManager> UserNotificationsManager::shared() {
    // Built on the first call and kept until the program ends; C++ makes this initialization run
    // once even if threads race to it. A bundle without an identifier passes an empty one.
    static const std::shared_ptr<UserNotificationsManager> instance = create(
        platform::DesktopNotifications::create(QDBusConnection::sessionBus(), "Tavrin",
                                               platform::Bundle::main()->bundleIdentifier().value_or("")));
    return instance;
}

std::shared_ptr<UserNotificationsManager> UserNotificationsManager::create(
    std::shared_ptr<platform::DesktopNotifications> center) {
    return std::make_shared<UserNotificationsManager>(Private(), std::move(center));
}

UserNotificationsManager::UserNotificationsManager(Private,
                                                   std::shared_ptr<platform::DesktopNotifications> center)
    : center_(std::move(center)) {}

void UserNotificationsManager::post(const Notification& notification) {
    platform::requireMainThread("UserNotificationsManager.post");
    platform::DesktopNotifications::Request request;
    request.identifier = kNotificationIdentifier;
    if (notification.connected) {
        request.title = localized("notification.vpn_enabled.title").toStdString();
        request.subtitle = localized("notification.vpn_enabled.message").toStdString();
        // With the kill switch off, informativeText keeps its default and the notice has only
        // title and subtitle.
        if (notification.killSwitchOn)
            request.informativeText = localized("notification.vpn_enabled.killswitch_on").toStdString();
    } else {
        request.title = localized("notification.vpn_disabled.title").toStdString();
        request.subtitle = localized("notification.vpn_disabled.message").toStdString();
        if (notification.killSwitchOn)
            request.informativeText = localized("notification.vpn_disabled.killswitch_on").toStdString();
    }
    schedule(std::move(request));
}

// Carries no kill switch line: title and subtitle already tell of the failure.
void UserNotificationsManager::postKillSwitchFailure() {
    platform::requireMainThread("UserNotificationsManager.postKillSwitchFailure");
    platform::DesktopNotifications::Request request;
    request.identifier = kKillSwitchIdentifier;
    request.title = localized("notification.killswitch_failed.title").toStdString();
    request.subtitle = localized("notification.killswitch_failed.message").toStdString();
    schedule(std::move(request));
}

void UserNotificationsManager::schedule(platform::DesktopNotifications::Request request) {
    // Copied out because the request is moved away below, before the log line needs its title.
    const std::optional<std::string> title = request.title;
    // The callback captures nothing, so it stays valid even if this manager is gone when the
    // result arrives.
    center_->schedule(std::move(request), kDeliveryDelay,
                      [](std::expected<std::uint32_t, std::string> shown) {
                          // The result holds a number on success, which is not needed here; only a
                          // failure is logged.
                          if (!shown) log("Notification not shown: " + shown.error());
                      });
    // Records that the request was handed over, not that it was shown.
    log("Schedule Notification - " + platform::describe(title));
}

}  // namespace facetta
