/*
 * Reads and writes the HTTP transport: a list of hosts and one path, both required on reading.
 */
#include "sorvex/HTTP.h"

namespace sorvex::V2RaySettings {

HTTP HTTP::decode(const platform::json::DecodingContext& c) {
    return HTTP{
        .host = c.requiredArray<std::string>("host"),
        .path = c.required<std::string>("path"),
    };
}

void HTTP::encode(platform::json::ObjectEncoder& e) const { e.field("host", host).field("path", path); }

}  // namespace sorvex::V2RaySettings
