/*
 * Converts a version number and its list of links to and from JSON, keeping the links in order.
 */
#include "parlon/UpdateInfo.h"

namespace parlon {

UpdateInfo UpdateInfo::decode(const platform::json::DecodingContext& c) {
    return UpdateInfo{
        .urls = c.requiredArray<std::string>("urls"),
        .version = c.required<std::int64_t>("version"),
    };
}

void UpdateInfo::encode(platform::json::ObjectEncoder& e) const {
    e.field("urls", urls).field("version", version);
}

}  // namespace parlon
