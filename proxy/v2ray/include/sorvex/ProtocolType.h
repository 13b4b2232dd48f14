/*
 * Names the protocols that inbounds and outbounds share and ties each to its JSON text.
 */
#pragma once

#include <array>
#include <string_view>

#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// The "protocol" of an inbound or outbound.
enum class ProtocolType { freedom, shadowsocks, socks };

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::ProtocolType> {
    static constexpr std::string_view kTypeName = "ProtocolType";
    // One enum serves both directions, so the type alone does not keep an inbound from being made
    // with freedom.
    static constexpr std::array kCases{Case{ProtocolType::freedom, "freedom"},
                                       Case{ProtocolType::shadowsocks, "shadowsocks"},
                                       Case{ProtocolType::socks, "socks"}};
};
