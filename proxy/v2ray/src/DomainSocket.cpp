/*
 * Reads and writes the domain-socket transport, whose single key, "path", is required on reading.
 */
#include "sorvex/DomainSocket.h"

namespace sorvex::V2RaySettings {

DomainSocket DomainSocket::decode(const platform::json::DecodingContext& c) {
    return DomainSocket{.path = c.required<std::string>("path")};
}

void DomainSocket::encode(platform::json::ObjectEncoder& e) const { e.field("path", path); }

}  // namespace sorvex::V2RaySettings
