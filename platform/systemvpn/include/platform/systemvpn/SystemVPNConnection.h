#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/Error.h"
#include "platform/systemvpn/SystemVPNStatus.h"

namespace platform {

// Posted on NotificationCenter::defaultCenter() whenever a connection's status changes, with the
// connection (the shared pointer its manager hands out) as sender.
inline constexpr std::string_view kSystemVPNStatusDidChangeNotification = "SystemVPNStatusDidChangeNotification";

// What a tunnel start hands over: the user name and password of the extended authentication.
// The password reaches the manager's service only this way; the type has no text form.
struct SystemVPNStartOptions {
    std::optional<std::string> username;
    std::optional<std::string> password;
};

// The tunnel of one system VPN manager. Held by std::shared_ptr, so that an observer of status
// changes can compare a notice's sender with the connection it watches.
class SystemVPNConnection {
public:
    virtual ~SystemVPNConnection();

    // May be called from any thread.
    virtual SystemVPNStatus status() const = 0;

    // Asks the service to start the tunnel of the stored configuration. Returns once the service
    // took or refused the request (a refusal is the error); the tunnel's progress comes as status
    // changes. Blocks the calling thread for that answer (bounded), so never call it on the
    // manager's own queue.
    virtual std::expected<void, Error> startVPNTunnel(const SystemVPNStartOptions& options) = 0;
    // Asks the service to stop the tunnel; returns at once, the end comes as status changes.
    virtual void stopVPNTunnel() = 0;

protected:
    SystemVPNConnection() = default;
    SystemVPNConnection(const SystemVPNConnection&) = delete;
    SystemVPNConnection& operator=(const SystemVPNConnection&) = delete;
};

}  // namespace platform
