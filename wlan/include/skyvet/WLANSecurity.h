/*
 * Numbers the Wi-Fi security kinds 0 to 14 and, by specializing platform::RawValues, describes
 * them to generic code: raw type, name and list of cases.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace skyvet {

// The Wi-Fi security kinds. Records keep only whether a network is secured (a kind other than
// none).
enum class WLANSecurity : std::int64_t {
    none = 0,
    wep = 1,
    wpaPersonal = 2,
    wpaPersonalMixed = 3,
    wpa2Personal = 4,
    personal = 5,
    dynamicWEP = 6,
    wpaEnterprise = 7,
    wpaEnterpriseMixed = 8,
    wpa2Enterprise = 9,
    enterprise = 10,
    wpa3Personal = 11,
    wpa3Enterprise = 12,
    wpa3Transition = 13,
    // Differs from none, so by the rule above a network of this kind counts as secured.
    unknown = 14,
};

}  // namespace skyvet

// Stands outside skyvet because a specialization must be declared in a namespace that encloses its
// template.
template <>
struct platform::RawValues<skyvet::WLANSecurity> {
    using RawValue = std::int64_t;
    static constexpr std::string_view kTypeName = "WLANSecurity";
    // The language cannot enumerate an enum, so a kind added above must be added here by hand; the
    // array's size, now 15, follows from the entries.
    static constexpr std::array allCases{
        skyvet::WLANSecurity::none,           skyvet::WLANSecurity::wep,
        skyvet::WLANSecurity::wpaPersonal,    skyvet::WLANSecurity::wpaPersonalMixed,
        skyvet::WLANSecurity::wpa2Personal,   skyvet::WLANSecurity::personal,
        skyvet::WLANSecurity::dynamicWEP,     skyvet::WLANSecurity::wpaEnterprise,
        skyvet::WLANSecurity::wpaEnterpriseMixed, skyvet::WLANSecurity::wpa2Enterprise,
        skyvet::WLANSecurity::enterprise,     skyvet::WLANSecurity::wpa3Personal,
        skyvet::WLANSecurity::wpa3Enterprise, skyvet::WLANSecurity::wpa3Transition,
        skyvet::WLANSecurity::unknown};
};
