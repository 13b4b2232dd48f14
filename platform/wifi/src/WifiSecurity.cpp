/*
 * Maps an access point's three flag words to one security kind by testing key-management bits in a
 * fixed order, where the first match decides.
 */
#include "platform/wifi/WifiSecurity.h"

namespace platform {

namespace {

// NetworkManager's NM80211ApFlags and NM80211ApSecurityFlags.
constexpr std::uint32_t kPrivacy = 0x1;
constexpr std::uint32_t kKeyManagementPSK = 0x100;
constexpr std::uint32_t kKeyManagement8021X = 0x200;
constexpr std::uint32_t kKeyManagementSAE = 0x400;

}  // namespace

WifiSecurity wifiSecurityOf(std::uint32_t flags, std::uint32_t wpaFlags, std::uint32_t rsnFlags) {
    if ((flags & kPrivacy) == 0 && wpaFlags == 0 && rsnFlags == 0) return WifiSecurity::none;
    // Tested before PSK, so an access point offering both, with rsnFlags 0x500, is wpa3Personal.
    if (((wpaFlags | rsnFlags) & kKeyManagementSAE) != 0) return WifiSecurity::wpa3Personal;
    if ((rsnFlags & kKeyManagementPSK) != 0) return WifiSecurity::wpa2Personal;
    if ((wpaFlags & kKeyManagementPSK) != 0) return WifiSecurity::wpaPersonal;
    if ((rsnFlags & kKeyManagement8021X) != 0) return WifiSecurity::wpa2Enterprise;
    if ((wpaFlags & kKeyManagement8021X) != 0) return WifiSecurity::wpaEnterprise;
    // The privacy bit must be set here, since the first test returned otherwise.
    if (wpaFlags == 0 && rsnFlags == 0) return WifiSecurity::wep;
    return WifiSecurity::unknown;
}

}  // namespace platform
