#pragma once

#include <string>

#include "tessary/ProxyStatus.h"
#include "tessary/VPNStatus.h"

namespace tessary {

// Whether the user's connection, VPN or proxy, is up, down or on its way. Used like an
// enumeration (`ConnectionState::connected`, `switch (state)`), with `with` from either status:
//
//     VPNStatus      invalid → disconnected     ProxyStatus  running   → connected
//                    connecting → connecting                 enabling  → connecting
//                    reasserting → connecting                disabling → disconnecting
//                    disconnecting → disconnecting           stopped   → disconnected
//                    connected → connected
//                    disconnected → disconnected
//
// A tunnel that re-establishes itself (reasserting) shows as connecting: a press of the connect
// button then disconnects, as it does while connecting, and nothing that acts only on a
// connected state (the kill switch) is applied again for it.
class ConnectionState {
public:
    enum class Case {
        connected,      // the tunnel or the proxy is up and carries the user's traffic
        disconnected,   // neither is up: traffic leaves without protection
        connecting,     // on its way up, or coming back by itself after a drop
        disconnecting,  // on its way down after a stop
    };

    static constexpr Case connected = Case::connected;
    static constexpr Case disconnected = Case::disconnected;
    static constexpr Case connecting = Case::connecting;
    static constexpr Case disconnecting = Case::disconnecting;

    constexpr ConnectionState(Case value) : value_(value) {}  // NOLINT: used like the enumeration

    static constexpr ConnectionState with(VPNStatus status) {
        switch (status) {
            case VPNStatus::connecting:
            case VPNStatus::reasserting:
                return connecting;
            case VPNStatus::disconnecting:
                return disconnecting;
            case VPNStatus::connected:
                return connected;
            case VPNStatus::invalid:
            case VPNStatus::disconnected:
                return disconnected;
        }
        return disconnected;
    }

    static constexpr ConnectionState with(ProxyStatus status) {
        switch (status) {
            case ProxyStatus::running:
                return connected;
            case ProxyStatus::enabling:
                return connecting;
            case ProxyStatus::disabling:
                return disconnecting;
            case ProxyStatus::stopped:
                return disconnected;
        }
        return disconnected;
    }

    constexpr operator Case() const { return value_; }  // NOLINT: switch and == as on the enumeration

private:
    Case value_;
};

inline std::string description(ConnectionState state) {
    switch (static_cast<ConnectionState::Case>(state)) {
        case ConnectionState::connected:
            return "connected";
        case ConnectionState::disconnected:
            return "disconnected";
        case ConnectionState::connecting:
            return "connecting";
        case ConnectionState::disconnecting:
            return "disconnecting";
    }
    return "disconnected";
}

}  // namespace tessary
