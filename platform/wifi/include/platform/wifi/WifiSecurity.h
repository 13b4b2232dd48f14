#pragma once

#include <cstdint>

namespace platform {

// The security kind of a joined access point, as its key-management bits tell it.
enum class WifiSecurity { none, wep, wpaPersonal, wpa2Personal, wpa3Personal, wpaEnterprise, wpa2Enterprise, unknown };

// NetworkManager's access-point flags: `Flags` (its privacy bit), `WpaFlags` and `RsnFlags`.
// None when there is no privacy bit and neither WPA nor RSN flags; SAE is WPA3 Personal; PSK is
// WPA2 Personal under RSN, else WPA Personal; 802.1X likewise Enterprise; privacy without WPA or
// RSN is WEP; anything else is unknown.
WifiSecurity wifiSecurityOf(std::uint32_t flags, std::uint32_t wpaFlags, std::uint32_t rsnFlags);

}  // namespace platform
