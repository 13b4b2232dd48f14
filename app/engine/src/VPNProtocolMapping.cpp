/*
 * Translates an optional connection protocol into the VPN core's protocol, with IKEv2 as the
 * answer when no protocol is given.
 */
#include "tavrin/VPNProtocolMapping.h"

namespace tavrin {

partola::VPNProtocol vpnProtocol(std::optional<tessary::ConnectionProtocol> protocol) {
    if (!protocol) return partola::VPNProtocol::ikev2;
    switch (*protocol) {
        case tessary::ConnectionProtocol::udp:
            return partola::VPNProtocol::udp;
        case tessary::ConnectionProtocol::tcp:
            return partola::VPNProtocol::tcp;
        case tessary::ConnectionProtocol::wg:
            return partola::VPNProtocol::wireguard;
        case tessary::ConnectionProtocol::ipsec:
        // No separate VPN protocol is returned for sws; it shares IKEv2 with ipsec.
        case tessary::ConnectionProtocol::sws:
            return partola::VPNProtocol::ikev2;
    }
    return partola::VPNProtocol::ikev2;
}

}  // namespace tavrin
