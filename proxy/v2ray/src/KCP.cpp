/*
 * Reads and writes the KCP transport: its tuning values and a nested header object that holds only
 * a type. No key is optional, so a document with "kcpSettings" has to spell out the full set.
 */
#include "sorvex/KCP.h"

namespace sorvex::V2RaySettings {

// The type sits one level down, in an object of its own, and must match a case text exactly.
KCP::Header KCP::Header::decode(const platform::json::DecodingContext& c) {
    return Header{.type = c.required("type", decodeEnumeration<HeaderType>)};
}

void KCP::Header::encode(platform::json::ObjectEncoder& e) const { e.field("type", encoded(type)); }

KCP KCP::decode(const platform::json::DecodingContext& c) {
    // The initialisers run in the order written: with "tti" missing and "header" malformed, the
    // missing "tti" is met first. Designators must also keep the declaration order of the members,
    // so moving a member means moving its line here.
    return KCP{
        .mtu = c.required<std::int64_t>("mtu"),
        .tti = c.required<std::int64_t>("tti"),
        .uplinkCapacity = c.required<std::int64_t>("uplinkCapacity"),
        .downlinkCapacity = c.required<std::int64_t>("downlinkCapacity"),
        .congestion = c.required<bool>("congestion"),
        .readBufferSize = c.required<std::int64_t>("readBufferSize"),
        .writeBufferSize = c.required<std::int64_t>("writeBufferSize"),
        .header = c.required<Header>("header"),
    };
}

void KCP::encode(platform::json::ObjectEncoder& e) const {
    e.field("mtu", mtu)
        .field("tti", tti)
        .field("uplinkCapacity", uplinkCapacity)
        .field("downlinkCapacity", downlinkCapacity)
        .field("congestion", congestion)
        .field("readBufferSize", readBufferSize)
        .field("writeBufferSize", writeBufferSize)
        .field("header", header);
}

}  // namespace sorvex::V2RaySettings
