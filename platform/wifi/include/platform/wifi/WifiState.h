#pragma once

#include <optional>
#include <string>

#include "platform/wifi/WifiSecurity.h"

namespace platform {

// The joined-network state of the default Wi-Fi interface, as last read.
struct WifiState {
    std::string devicePath;                    // NetworkManager's object of the device
    std::string interfaceName;                 // "wlan0"; empty when the device gives none
    bool isActive = false;                     // the device is activated
    std::string accessPointPath;               // empty when no access point is active
    std::optional<std::string> bssid;          // the active access point's hardware address
    std::optional<std::string> ssid;           // its name, when it is non-empty valid UTF-8
    WifiSecurity security = WifiSecurity::none;

    bool operator==(const WifiState&) const = default;
};

}  // namespace platform
