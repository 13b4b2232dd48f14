/*
 * Reads and writes the stream settings of a connection: a network, a security mode and a set of
 * optional blocks, one per transport, plus TLS and socket options. The blocks have their own
 * decode and encode, which are called from here.
 */
#include "sorvex/Stream.h"

namespace sorvex::V2RaySettings {

Stream Stream::decode(const platform::json::DecodingContext& c) {
    // The blocks are read whatever network says, so a tcp stream may carry only wsSettings and
    // keeps them when written again. The initialisers must follow the order in which the members
    // are declared.
    return Stream{
        .network = c.required("network", decodeEnumeration<Network>),
        .security = c.required("security", decodeEnumeration<Security>),
        .tlsSettings = c.optional<TLS>("tlsSettings"),
        .tcpSettings = c.optional<TCP>("tcpSettings"),
        .kcpSettings = c.optional<KCP>("kcpSettings"),
        .wsSettings = c.optional<WebSocket>("wsSettings"),
        .httpSettings = c.optional<HTTP>("httpSettings"),
        .dsSettings = c.optional<DomainSocket>("dsSettings"),
        .quicSettings = c.optional<QUIC>("quicSettings"),
        .sockopt = c.optional<SocketOptions>("sockopt"),
    };
}

void Stream::encode(platform::json::ObjectEncoder& e) const {
    e.field("network", encoded(network))
        .field("security", encoded(security))
        .field("tlsSettings", tlsSettings)
        .field("tcpSettings", tcpSettings)
        .field("kcpSettings", kcpSettings)
        .field("wsSettings", wsSettings)
        .field("httpSettings", httpSettings)
        .field("dsSettings", dsSettings)
        .field("quicSettings", quicSettings)
        .field("sockopt", sockopt);
}

}  // namespace sorvex::V2RaySettings
