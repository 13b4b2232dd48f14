/*
 * Maps the whole proxy document to a Configuration and back, handing each section to the decode or
 * encode of its own type. Only "log" is required; the other sections may be absent.
 */
#include "sorvex/Configuration.h"

namespace sorvex::V2RaySettings {

// Outbounds come back as base Outbound objects, so their protocol-specific "settings" are not part
// of the result; vouchesFor reads those separately where it needs them.
Configuration Configuration::decode(const platform::json::DecodingContext& c) {
    return Configuration{
        .log = c.required<Log>("log"),
        .api = c.optional<API>("api"),
        .dns = c.optional<DNS>("dns"),
        .stats = c.optional<Stats>("stats"),
        .routing = c.optional<Routing>("routing"),
        .policy = c.optional<Policy>("policy"),
        .inbounds = c.optionalArray<std::shared_ptr<Inbound>>("inbounds"),
        .outbounds = c.optionalArray<std::shared_ptr<Outbound>>("outbounds"),
        .transport = c.optional<Transport>("transport"),
    };
}

void Configuration::encode(platform::json::ObjectEncoder& e) const {
    e.field("log", log)
        .field("api", api)
        .field("dns", dns)
        .field("stats", stats)
        .field("routing", routing)
        .field("policy", policy)
        .field("inbounds", inbounds)
        .field("outbounds", outbounds)
        .field("transport", transport);
}

}  // namespace sorvex::V2RaySettings
