#pragma once

#include <array>
#include <string_view>

#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// The networks a routing rule or a Shadowsocks listener covers. Both together are written
// "tcp,udp": TCP first, although the case's name puts UDP first.
enum class Network { udp, tcp, udpAndTCP };

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::Network> {
    static constexpr std::string_view kTypeName = "Network";
    static constexpr std::array kCases{Case{Network::udp, "udp"}, Case{Network::tcp, "tcp"},
                                       Case{Network::udpAndTCP, "tcp,udp"}};
};
