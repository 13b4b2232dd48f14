#pragma once

#include <string_view>

#include "platform/systemvpn/SystemVPNStatus.h"

namespace platform {

// Posted on NotificationCenter::defaultCenter() whenever a connection's status changes, with the
// connection (the shared pointer its manager hands out) as sender.
inline constexpr std::string_view kSystemVPNStatusDidChangeNotification = "SystemVPNStatusDidChangeNotification";

// The tunnel of one system VPN manager. Held by std::shared_ptr, so that an observer of status
// changes can compare a notice's sender with the connection it watches.
class SystemVPNConnection {
public:
    virtual ~SystemVPNConnection();

    // May be called from any thread.
    virtual SystemVPNStatus status() const = 0;

protected:
    SystemVPNConnection() = default;
    SystemVPNConnection(const SystemVPNConnection&) = delete;
    SystemVPNConnection& operator=(const SystemVPNConnection&) = delete;
};

}  // namespace platform
