/*
 * Reads and writes the core's API section. Both keys are required, and a service name outside its
 * case table fails the read.
 */
#include "sorvex/API.h"

namespace sorvex::V2RaySettings {

API API::decode(const platform::json::DecodingContext& c) {
    return API{
        .tag = c.required<std::string>("tag"),
        .services = c.requiredArray("services", decodeEnumeration<Service>),
    };
}

void API::encode(platform::json::ObjectEncoder& e) const {
    e.field("tag", tag).field("services", encoded(services));
}

}  // namespace sorvex::V2RaySettings
