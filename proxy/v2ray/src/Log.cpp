/*
 * Reads and writes the log section. "access" and "error" may be absent, but "loglevel" must be
 * present and match a case text exactly.
 */
#include "sorvex/Log.h"

namespace sorvex::V2RaySettings {

Log Log::decode(const platform::json::DecodingContext& c) {
    return Log{
        .access = c.optional<std::string>("access"),
        .error = c.optional<std::string>("error"),
        .loglevel = c.required("loglevel", decodeEnumeration<Level>),
    };
}

void Log::encode(platform::json::ObjectEncoder& e) const {
    e.field("access", access).field("error", error).field("loglevel", encoded(loglevel));
}

}  // namespace sorvex::V2RaySettings
