#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tessary/CaseIterable.h"

namespace tessary {

// The area a crash-report breadcrumb belongs to.
enum class EventCategory { vpn, killSwitch, location, networking, helper, wlanTracking };

inline constexpr std::array<EventCategory, 6> kEventCategoryAllCases = {
    EventCategory::vpn,        EventCategory::killSwitch, EventCategory::location,
    EventCategory::networking, EventCategory::helper,     EventCategory::wlanTracking};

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
    return {};
}

template <>
inline constexpr std::span<const EventCategory> kAllCases<EventCategory> = kEventCategoryAllCases;

inline std::string description(EventCategory category) { return std::string(rawValue(category)); }

}  // namespace tessary
