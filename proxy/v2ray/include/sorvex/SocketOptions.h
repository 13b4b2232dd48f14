/*
 * Holds the socket options of a stream as a plain value with a JSON reader and writer. The table
 * after the struct gives the proxy mode its JSON texts; the shared enumeration templates derive
 * both reading and writing from it, so a mode and its text are tied together only there.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// Low-level options of a stream's sockets ("sockopt"); every member is always written and required.
struct SocketOptions {
    enum class TransportProxy { redirect, tproxy, off };

    std::int64_t mark = 0;
    bool tcpFastOpen = false;
    // The initialiser matters: a value-initialised TransportProxy would be redirect, the first
    // enumerator, not off.
    TransportProxy tproxy = TransportProxy::off;

    static SocketOptions decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings

// Rows must follow the enumerators from 0 without a gap (redirect 0, tproxy 1, off 2), or the
// static_assert in RawValues fails.
template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::SocketOptions::TransportProxy> {
    using TransportProxy = SocketOptions::TransportProxy;
    static constexpr std::string_view kTypeName = "TransportProxy";
    static constexpr std::array kCases{Case{TransportProxy::redirect, "redirect"},
                                       Case{TransportProxy::tproxy, "tproxy"},
                                       Case{TransportProxy::off, "off"}};
};
