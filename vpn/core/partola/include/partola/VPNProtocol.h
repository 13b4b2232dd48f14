#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace partola {

// The ways of connecting that a back-end serves.
enum class VPNProtocol {
    udp,        // OpenVPN over UDP
    tcp,        // OpenVPN over TCP
    ikev2,      // IKEv2/IPsec through the system VPN manager
    wireguard,  // WireGuard
};

constexpr std::string_view rawValue(VPNProtocol protocol) {
    switch (protocol) {
        case VPNProtocol::udp:
            return "udp";
        case VPNProtocol::tcp:
            return "tcp";
        case VPNProtocol::ikev2:
            return "ipsec";
        case VPNProtocol::wireguard:
            return "wg";
    }
    return {};
}

// Log lines show the case name, which differs from the raw value for ikev2 and wireguard.
inline std::string description(VPNProtocol protocol) {
    switch (protocol) {
        case VPNProtocol::udp:
            return "udp";
        case VPNProtocol::tcp:
            return "tcp";
        case VPNProtocol::ikev2:
            return "ikev2";
        case VPNProtocol::wireguard:
            return "wireguard";
    }
    return {};
}

}  // namespace partola

template <>
struct platform::RawValues<partola::VPNProtocol> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "VPNProtocol";
    static constexpr std::array allCases{partola::VPNProtocol::udp, partola::VPNProtocol::tcp,
                                         partola::VPNProtocol::ikev2, partola::VPNProtocol::wireguard};
};
