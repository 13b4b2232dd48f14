/*
 * Reads and writes the per-transport settings that a stream can also hold, but without a network,
 * security mode, TLS or socket options. All six blocks are optional, so an empty object decodes
 * and an empty value writes {}.
 */
#include "sorvex/Transport.h"

namespace sorvex::V2RaySettings {

Transport Transport::decode(const platform::json::DecodingContext& c) {
    return Transport{
        .tcpSettings = c.optional<TCP>("tcpSettings"),
        .kcpSettings = c.optional<KCP>("kcpSettings"),
        .wsSettings = c.optional<WebSocket>("wsSettings"),
        .httpSettings = c.optional<HTTP>("httpSettings"),
        .dsSettings = c.optional<DomainSocket>("dsSettings"),
        .quicSettings = c.optional<QUIC>("quicSettings"),
    };
}

void Transport::encode(platform::json::ObjectEncoder& e) const {
    e.field("tcpSettings", tcpSettings)
        .field("kcpSettings", kcpSettings)
        .field("wsSettings", wsSettings)
        .field("httpSettings", httpSettings)
        .field("dsSettings", dsSettings)
        .field("quicSettings", quicSettings);
}

}  // namespace sorvex::V2RaySettings
