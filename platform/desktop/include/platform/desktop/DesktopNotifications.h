#pragma once

#include <QDBusConnection>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/DispatchTime.h"

namespace platform {

class DispatchWorkItem;

// Notifications shown by the desktop's notification server (org.freedesktop.Notifications on the
// session bus the caller hands in). A notification with an identifier replaces the last one
// shown under that identifier. GUI thread only.
class DesktopNotifications : public std::enable_shared_from_this<DesktopNotifications> {
    struct Private {
        explicit Private() = default;
    };

public:
    struct Request {
        std::string identifier;
        std::string title;
        std::string subtitle;
        std::optional<std::string> informativeText;
    };
    // The server's id of the shown notification, or why nothing was shown.
    using Delivered = std::function<void(std::expected<std::uint32_t, std::string>)>;

    // `appName` is shown as the sender; `desktopEntry` names our desktop file (without ".desktop";
    // empty: not named).
    static std::shared_ptr<DesktopNotifications> create(QDBusConnection connection, std::string appName,
                                                        std::string desktopEntry);
    DesktopNotifications(Private, QDBusConnection connection, std::string appName, std::string desktopEntry);
    ~DesktopNotifications();

    // Shows `request` after `delay` on the main queue. A newer request with the same identifier
    // made before then takes its place; the replaced one never reaches the server and its
    // `delivered` never runs. The server is given at most 2 s to answer.
    void schedule(Request request, DispatchDuration delay, Delivered delivered);

    // The text under the title: the subtitle, then the informative line when there is one.
    static std::string body(const Request& request);

private:
    void deliver(const Request& request, const Delivered& delivered);

    QDBusConnection connection_;
    const std::string appName_;
    const std::string desktopEntry_;
    std::map<std::string, std::shared_ptr<DispatchWorkItem>> pending_;
    std::map<std::string, std::uint32_t> lastShown_;
};

}  // namespace platform
