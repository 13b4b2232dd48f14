/*
 * Ties each protocol choice to its short text and lists the choices for the RawValues template.
 * rawValue() is the single source of the text, and description() only copies it into a string.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace tessary {

// The user's protocol choice as stored: OpenVPN over UDP or TCP, IKEv2, WireGuard, and the
// Shadowsocks proxy.
enum class ConnectionProtocol { udp, tcp, ipsec, wg, sws };

constexpr std::string_view rawValue(ConnectionProtocol protocol) {
    switch (protocol) {
        case ConnectionProtocol::udp:
            return "udp";
        case ConnectionProtocol::tcp:
            return "tcp";
        case ConnectionProtocol::ipsec:
            return "ipsec";
        case ConnectionProtocol::wg:
            return "wg";
        case ConnectionProtocol::sws:
            return "sws";
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer; the text
    // is then empty.
    return {};
}

constexpr bool isProxy(ConnectionProtocol protocol) { return protocol == ConnectionProtocol::sws; }

inline std::string description(ConnectionProtocol protocol) { return std::string(rawValue(protocol)); }

}  // namespace tessary

template <>
struct platform::RawValues<tessary::ConnectionProtocol> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "ConnectionProtocol";
    // The array takes its size from this list, so a new case left out here still compiles; add it
    // by hand, as in rawValue().
    static constexpr std::array allCases{tessary::ConnectionProtocol::udp, tessary::ConnectionProtocol::tcp,
                                         tessary::ConnectionProtocol::ipsec, tessary::ConnectionProtocol::wg,
                                         tessary::ConnectionProtocol::sws};
};
