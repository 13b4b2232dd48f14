/*
 * Gives a VPN status its text and defines the destructors of the connection and manager base
 * classes.
 */
#include "platform/systemvpn/SystemVPNManager.h"

#include <string>

#include "platform/systemvpn/SystemVPNConnection.h"
#include "platform/systemvpn/SystemVPNStatus.h"

namespace platform {

SystemVPNConnection::~SystemVPNConnection() = default;
SystemVPNManager::~SystemVPNManager() = default;

std::string description(SystemVPNStatus status) {
    switch (status) {
        case SystemVPNStatus::invalid:
            return "invalid";
        case SystemVPNStatus::disconnected:
            return "disconnected";
        case SystemVPNStatus::connecting:
            return "connecting";
        case SystemVPNStatus::connected:
            return "connected";
        case SystemVPNStatus::reasserting:
            return "reasserting";
        case SystemVPNStatus::disconnecting:
            return "disconnecting";
    }
    // A number outside the named cases gets here and is printed as it is, so 6 gives "6"; the
    // status tests rely on that.
    return std::to_string(static_cast<std::int64_t>(status));
}

}  // namespace platform
