/*
 * Defines the keys of a user's settings and describes them to generic code that works on
 * enumerations with raw values. rawValue turns a key into its text, while the RawValues
 * specialization supplies the text type, a type name and the list of cases. A new setting
 * therefore has to be added to the enum, to allCases and to rawValue together.
 */
#pragma once

#include <array>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace settora {

// The settings of one user; each raw value is the setting's key in the user's dictionary, so it
// never changes once a user has saved settings under it.
enum class PreferenceKey {
    shouldShowNotifications,
    shouldLaunchOnStartup,
    autoenableKillSwitch,
    shouldPassLAN,
    vpnProtocol,
    defaultProtocol,
    currentLocation,
    isAutoconnectEnabled,
    autoconnectLocation,
    autoconnectProtocol,
    autoconnectToOptimal,
    lastLocationChange,
    shouldUseOptimalLocation,
    unsecuredWiFiRule,
    securedWiFiRule,
    isWLANProtectionEnabled,
    adblockStatus,
};

std::string_view rawValue(PreferenceKey key);

}  // namespace settora

// Has to be visible before code uses RawValues for this enum.
template <>
struct platform::RawValues<settora::PreferenceKey> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "PreferenceKey";
    // The array takes its size from the list, so a forgotten enumerator still compiles.
    static constexpr std::array allCases{
        settora::PreferenceKey::shouldShowNotifications, settora::PreferenceKey::shouldLaunchOnStartup,
        settora::PreferenceKey::autoenableKillSwitch,    settora::PreferenceKey::shouldPassLAN,
        settora::PreferenceKey::vpnProtocol,             settora::PreferenceKey::defaultProtocol,
        settora::PreferenceKey::currentLocation,         settora::PreferenceKey::isAutoconnectEnabled,
        settora::PreferenceKey::autoconnectLocation,     settora::PreferenceKey::autoconnectProtocol,
        settora::PreferenceKey::autoconnectToOptimal,    settora::PreferenceKey::lastLocationChange,
        settora::PreferenceKey::shouldUseOptimalLocation, settora::PreferenceKey::unsecuredWiFiRule,
        settora::PreferenceKey::securedWiFiRule,         settora::PreferenceKey::isWLANProtectionEnabled,
        settora::PreferenceKey::adblockStatus,
    };
};
