/*
 * Reads and writes the policy section: a map of per-level rules and one set of system-wide
 * switches. Each part has its own decode and encode, and the outer pair joins them under "levels"
 * and "system". Every key named here is required on reading, so a partly filled level fails
 * instead of falling back to defaults.
 */
#include "sorvex/Policy.h"

namespace sorvex::V2RaySettings {

// Applied to each value of the "levels" map, so one faulty level fails the whole policy.
Policy::Level Policy::Level::decode(const platform::json::DecodingContext& c) {
    return Level{
        .handshake = c.required<std::int64_t>("handshake"),
        .connIdle = c.required<std::int64_t>("connIdle"),
        .uplinkOnly = c.required<std::int64_t>("uplinkOnly"),
        .downlinkOnly = c.required<std::int64_t>("downlinkOnly"),
        .statsUserUplink = c.required<bool>("statsUserUplink"),
        .statsUserDownlink = c.required<bool>("statsUserDownlink"),
        .bufferSize = c.required<std::int64_t>("bufferSize"),
    };
}

void Policy::Level::encode(platform::json::ObjectEncoder& e) const {
    e.field("handshake", handshake)
        .field("connIdle", connIdle)
        .field("uplinkOnly", uplinkOnly)
        .field("downlinkOnly", downlinkOnly)
        .field("statsUserUplink", statsUserUplink)
        .field("statsUserDownlink", statsUserDownlink)
        .field("bufferSize", bufferSize);
}

Policy::System Policy::System::decode(const platform::json::DecodingContext& c) {
    return System{
        .statsInboundUplink = c.required<bool>("statsInboundUplink"),
        .statsInboundDownlink = c.required<bool>("statsInboundDownlink"),
    };
}

void Policy::System::encode(platform::json::ObjectEncoder& e) const {
    e.field("statsInboundUplink", statsInboundUplink).field("statsInboundDownlink", statsInboundDownlink);
}

Policy Policy::decode(const platform::json::DecodingContext& c) {
    // Levels are keyed by text, as JSON object keys are: level 0 is found under "0". The map sorts
    // those keys as text, so "10" comes before "2" when it is walked. An empty "levels" object is
    // still a present key, whereas leaving the key out is an error.
    return Policy{
        .levels = c.required<std::map<std::string, Level>>("levels"),
        .system = c.required<System>("system"),
    };
}

void Policy::encode(platform::json::ObjectEncoder& e) const {
    e.field("levels", levels).field("system", system);
}

}  // namespace sorvex::V2RaySettings
