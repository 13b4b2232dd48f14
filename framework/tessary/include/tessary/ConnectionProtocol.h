#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tessary/CaseIterable.h"

namespace tessary {

// The user's protocol choice as stored: OpenVPN over UDP or TCP, IKEv2, WireGuard, and the
// Shadowsocks proxy.
enum class ConnectionProtocol { udp, tcp, ipsec, wg, sws };

inline constexpr std::array<ConnectionProtocol, 5> kConnectionProtocolAllCases = {
    ConnectionProtocol::udp, ConnectionProtocol::tcp, ConnectionProtocol::ipsec, ConnectionProtocol::wg,
    ConnectionProtocol::sws};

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
    return {};
}

template <>
inline constexpr std::span<const ConnectionProtocol> kAllCases<ConnectionProtocol> =
    kConnectionProtocolAllCases;

constexpr bool isProxy(ConnectionProtocol protocol) { return protocol == ConnectionProtocol::sws; }

inline std::string description(ConnectionProtocol protocol) { return std::string(rawValue(protocol)); }

}  // namespace tessary
