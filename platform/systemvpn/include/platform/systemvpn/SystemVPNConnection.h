#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/error/Error.h"
#include "platform/systemvpn/SystemVPNStatus.h"

namespace platform {

// Posted on NotificationCenter::defaultCenter() whenever a connection's status changes, with the
// connection (the shared pointer its manager hands out) as sender.
inline constexpr std::string_view kSystemVPNStatusDidChangeNotification = "SystemVPNStatusDidChangeNotification";

// The credentials a tunnel is started with. The password goes to the tunnel's service only: the
// options have no text form.
struct SystemVPNStartOptions {
    std::string username;
    std::string password;
};

// The tunnel of one system VPN manager. Held by std::shared_ptr, so that an observer of status
// changes can compare a notice's sender with the connection it watches.
class SystemVPNConnection {
public:
    virtual ~SystemVPNConnection();

    // May be called from any thread.
    virtual SystemVPNStatus status() const = 0;

    // Asks the service to bring the tunnel of the stored configuration up; the status changes
    // tell how it goes. An error when the request is refused (no enabled configuration, or no
    // service to ask).
    virtual std::optional<Error> startVPNTunnel(const SystemVPNStartOptions& options) = 0;
    // Asks the service to take the tunnel down; nothing happens when it is down.
    virtual void stopVPNTunnel() = 0;

protected:
    SystemVPNConnection() = default;
    SystemVPNConnection(const SystemVPNConnection&) = delete;
    SystemVPNConnection& operator=(const SystemVPNConnection&) = delete;
};

}  // namespace platform
