/*
 * Maps product events to their wire names and lists them for code that works through
 * platform::RawValues. A new event needs three edits that must agree: the enumerator, its case in
 * the switch and its entry in allCases.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace parlon {

// The product events the client reports; the raw value is the name sent as "event_type".
enum class AnalyticsEvent : std::uint8_t {
    // Has the value zero, so a value-initialized event, as in a default-built AnalyticsEndpoint,
    // is this one.
    firstOpen,
    connect,
    connectFail,
    disconnect,
    protocolChange,
    vpnKillSwitch,
    autostartOn,
    autoConnectionOn,
    adsBlock,
    maliciousBlock,
    trackingBlock,
};

// The views point at string literals, so they stay valid for the whole run.
constexpr std::string_view rawValue(AnalyticsEvent event) {
    // Without a default label, compilers can warn when an enumerator has no case.
    switch (event) {
        case AnalyticsEvent::firstOpen:
            return "first_open";
        case AnalyticsEvent::connect:
            return "connect";
        case AnalyticsEvent::connectFail:
            return "connect_fail";
        case AnalyticsEvent::disconnect:
            return "disconnect";
        case AnalyticsEvent::protocolChange:
            return "protocol_change";
        case AnalyticsEvent::vpnKillSwitch:
            return "vpn_kill_switch";
        case AnalyticsEvent::autostartOn:
            return "autostart_on";
        case AnalyticsEvent::autoConnectionOn:
            return "auto_connection_on";
        case AnalyticsEvent::adsBlock:
            return "ads_block";
        case AnalyticsEvent::maliciousBlock:
            return "malicious_block";
        case AnalyticsEvent::trackingBlock:
            return "tracking_block";
    }
    // Reached when no case matches, such as a number above 10 cast to the enum; the name is then
    // empty.
    return {};
}

}  // namespace parlon

template <>
struct platform::RawValues<parlon::AnalyticsEvent> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "AnalyticsEvent";
    // The array's size is deduced from this list, so a forgotten event still compiles.
    static constexpr std::array allCases{
        parlon::AnalyticsEvent::firstOpen,        parlon::AnalyticsEvent::connect,
        parlon::AnalyticsEvent::connectFail,      parlon::AnalyticsEvent::disconnect,
        parlon::AnalyticsEvent::protocolChange,   parlon::AnalyticsEvent::vpnKillSwitch,
        parlon::AnalyticsEvent::autostartOn,      parlon::AnalyticsEvent::autoConnectionOn,
        parlon::AnalyticsEvent::adsBlock,         parlon::AnalyticsEvent::maliciousBlock,
        parlon::AnalyticsEvent::trackingBlock,
    };
};
