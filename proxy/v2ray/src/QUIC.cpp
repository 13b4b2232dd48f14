/*
 * Maps the QUIC transport settings to and from a JSON object whose three keys must be present,
 * with the header nested as an object that holds just its type.
 */
#include "sorvex/QUIC.h"

namespace sorvex::V2RaySettings {

QUIC::Header QUIC::Header::decode(const platform::json::DecodingContext& c) {
    return Header{.type = c.required("type", decodeEnumeration<HeaderType>)};
}

void QUIC::Header::encode(platform::json::ObjectEncoder& e) const { e.field("type", encoded(type)); }

QUIC QUIC::decode(const platform::json::DecodingContext& c) {
    return QUIC{
        .security = c.required("security", decodeEnumeration<Security>),
        .key = c.required<std::string>("key"),
        .header = c.required<Header>("header"),
    };
}

void QUIC::encode(platform::json::ObjectEncoder& e) const {
    // Call order sets key order, so header must stay last to match the golden text.
    e.field("security", encoded(security)).field("key", key).field("header", header);
}

}  // namespace sorvex::V2RaySettings
