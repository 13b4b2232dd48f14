/*
 * Turns connection protocols into names in the user's language and back again, by way of
 * localisation keys.
 */
#include "facetta/ConnectionProtocolName.h"

#include <string_view>

#include "facetta/Localized.h"

namespace facetta {
namespace {

std::string_view key(tessary::ConnectionProtocol protocol) {
    switch (protocol) {
        case tessary::ConnectionProtocol::udp:
            return "protocol.udp.name";
        case tessary::ConnectionProtocol::tcp:
            return "protocol.tcp.name";
        case tessary::ConnectionProtocol::ipsec:
            return "protocol.ikev2.name";
        case tessary::ConnectionProtocol::wg:
            return "protocol.wireguard.name";
        case tessary::ConnectionProtocol::sws:
            return "protocol.shadowsocks.name";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new protocol lacks a case.
    return "protocol.ikev2.name";
}

}  // namespace

QString name(tessary::ConnectionProtocol protocol) { return localized(key(protocol)); }

// Compares against the localised names, so the title must be in the language now in use. An
// unknown title gives an empty result.
std::optional<tessary::ConnectionProtocol> protocolByName(const QString& title) {
    for (const auto protocol : platform::allCases<tessary::ConnectionProtocol>()) {
        if (name(protocol) == title) return protocol;
    }
    return std::nullopt;
}

}  // namespace facetta
