/*
 * Defines the connection stages handed to `ConnectionCommunicatorPart::handle`, gives each a fixed
 * integer and a text, and registers them with the platform's raw-value support. The enumerators,
 * the switch in `name` and the `allCases` list repeat the same cases by hand, so a new event has
 * to be added to all three.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace tavrin {

// What the connection communicator tells its parts; the raw value is the tag.
enum class ConnectionEvent {
    connectRequested = 0,
    vpnStartStage = 1,
    connecting = 2,
    connected = 3,
    disconnectRequested = 4,
    disconnecting = 5,
    disconnected = 6
};

constexpr std::string_view name(ConnectionEvent event) {
    switch (event) {
        case ConnectionEvent::connectRequested:
            return "connectRequested";
        case ConnectionEvent::vpnStartStage:
            return "vpnStartStage";
        case ConnectionEvent::connecting:
            return "connecting";
        case ConnectionEvent::connected:
            return "connected";
        case ConnectionEvent::disconnectRequested:
            return "disconnectRequested";
        case ConnectionEvent::disconnecting:
            return "disconnecting";
        case ConnectionEvent::disconnected:
            return "disconnected";
    }
    // Reached only by a value outside the enumerators, such as one cast from 7; the result is then
    // an empty view.
    return {};
}

inline std::string description(ConnectionEvent event) { return std::string(name(event)); }

}  // namespace tavrin

template <>
struct platform::RawValues<tavrin::ConnectionEvent> {
    using RawValue = int;
    static constexpr std::string_view kTypeName = "ConnectionEvent";
    // The array's size is deduced from this list, so an event left out still compiles.
    static constexpr std::array allCases{
        tavrin::ConnectionEvent::connectRequested,    tavrin::ConnectionEvent::vpnStartStage,
        tavrin::ConnectionEvent::connecting,          tavrin::ConnectionEvent::connected,
        tavrin::ConnectionEvent::disconnectRequested, tavrin::ConnectionEvent::disconnecting,
        tavrin::ConnectionEvent::disconnected};
};
