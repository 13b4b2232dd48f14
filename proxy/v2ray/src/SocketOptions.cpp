/*
 * Maps three required socket options to and from one flat JSON object; for example mark 255 is
 * written as a number and tproxy as its string.
 */
#include "sorvex/SocketOptions.h"

namespace sorvex::V2RaySettings {

SocketOptions SocketOptions::decode(const platform::json::DecodingContext& c) {
    return SocketOptions{
        .mark = c.required<std::int64_t>("mark"),
        .tcpFastOpen = c.required<bool>("tcpFastOpen"),
        .tproxy = c.required("tproxy", decodeEnumeration<TransportProxy>),
    };
}

void SocketOptions::encode(platform::json::ObjectEncoder& e) const {
    e.field("mark", mark).field("tcpFastOpen", tcpFastOpen).field("tproxy", encoded(tproxy));
}

}  // namespace sorvex::V2RaySettings
