/*
 * Gives each breadcrumb area a fixed text and lists the areas for the RawValues template. The text
 * comes from rawValue() alone, so description() cannot drift from it.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace tessary {

// The area a crash-report breadcrumb belongs to.
enum class EventCategory { vpn, killSwitch, location, networking, helper, wlanTracking };

constexpr std::string_view rawValue(EventCategory category) {
    switch (category) {
        case EventCategory::vpn:
            return "vpn";
        case EventCategory::killSwitch:
            return "killSwitch";
        case EventCategory::location:
            return "location";
        case EventCategory::networking:
            return "networking";
        case EventCategory::helper:
            return "helper";
        case EventCategory::wlanTracking:
            return "wlanTracking";
    }
    // No listed case gets here; a value cast from outside the enumeration yields empty text.
    return {};
}

inline std::string description(EventCategory category) { return std::string(rawValue(category)); }

}  // namespace tessary

template <>
struct platform::RawValues<tessary::EventCategory> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "EventCategory";
    // Kept in step with the enumeration by hand: the array's size follows the list, so a forgotten
    // case shortens it without a compile error.
    static constexpr std::array allCases{tessary::EventCategory::vpn,        tessary::EventCategory::killSwitch,
                                         tessary::EventCategory::location,   tessary::EventCategory::networking,
                                         tessary::EventCategory::helper,     tessary::EventCategory::wlanTracking};
};
