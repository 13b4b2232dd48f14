/*
 * Reads the newest version and its urgency; an "update" integer other than 0 or 1 fails the
 * record.
 */
#include "parlon/AppVersion.h"

#include "parlon/EnumerationDecoding.h"

namespace parlon {

AppVersion AppVersion::decode(const platform::json::DecodingContext& c) {
    AppVersion version;
    version.update = c.required("update", decodeEnumeration<UpdateSchema>);
    version.lastVersion = c.required<std::int64_t>("version");
    return version;
}

}  // namespace parlon
