/*
 * Ties each server configuration kind to its text on the wire and lists the kinds for the
 * raw-value helper, so a new kind must go into the enum, the switch and `allCases` together.
 */
#pragma once

#include <array>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace parlon {

// The kinds of server configuration the backend hands out; the raw values are its "fields".
enum class ServerConfigType { udp, tcp, ipsec, wireguard };

constexpr std::string_view rawValue(ServerConfigType type) {
    switch (type) {
        case ServerConfigType::udp:
            return "udp";
        case ServerConfigType::tcp:
            return "tcp";
        case ServerConfigType::ipsec:
            return "ipsec";
        // The one raw value that differs from its enumerator's name.
        case ServerConfigType::wireguard:
            return "wg";
    }
    // Reached only by a value outside the enumerators, for example from a cast.
    return {};
}

}  // namespace parlon

template <>
struct platform::RawValues<parlon::ServerConfigType> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "ServerConfigType";
    static constexpr std::array allCases{parlon::ServerConfigType::udp, parlon::ServerConfigType::tcp,
                                         parlon::ServerConfigType::ipsec,
                                         parlon::ServerConfigType::wireguard};
};
