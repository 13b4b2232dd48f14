/*
 * Maps each preference key to the text its value is filed under in a user's dictionary; reads,
 * writes and removals all go through this text, so changing one cuts already saved values off from
 * their setting.
 */
#include "settora/PreferenceKey.h"

namespace settora {

std::string_view rawValue(PreferenceKey key) {
    switch (key) {
        case PreferenceKey::shouldShowNotifications: return "shouldShowNotifications";
        // The launch setting is kept outside the user's dictionary, so there this key only names
        // the change in notices.
        case PreferenceKey::shouldLaunchOnStartup: return "shouldLaunchOnStartup";
        case PreferenceKey::autoenableKillSwitch: return "autoenableKillSwitch";
        case PreferenceKey::shouldPassLAN: return "shouldPassLAN";
        case PreferenceKey::vpnProtocol: return "vpnProtocol";
        case PreferenceKey::defaultProtocol: return "defaultProtocol";
        case PreferenceKey::currentLocation: return "currentLocation";
        case PreferenceKey::isAutoconnectEnabled: return "isAutoconnectEnabled";
        case PreferenceKey::autoconnectLocation: return "autoconnectLocation";
        case PreferenceKey::autoconnectProtocol: return "autoconnectProtocol";
        case PreferenceKey::autoconnectToOptimal: return "autoconnectToOptimal";
        case PreferenceKey::lastLocationChange: return "lastLocationChange";
        case PreferenceKey::shouldUseOptimalLocation: return "shouldUseOptimalLocation";
        case PreferenceKey::unsecuredWiFiRule: return "unsecuredWiFiRule";
        case PreferenceKey::securedWiFiRule: return "securedWiFiRule";
        case PreferenceKey::isWLANProtectionEnabled: return "isWLANProtectionEnabled";
        case PreferenceKey::adblockStatus: return "adblockStatus";
    }
    // Reached only by a value outside the cases, such as a cast integer.
    return {};
}

}  // namespace settora
