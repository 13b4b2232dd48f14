/*
 * Converts a group to and from JSON under keys equal to its member names.
 */
#include "parlon/Group.h"

namespace parlon {

Group Group::decode(const platform::json::DecodingContext& c) {
    // Only logo may be absent; phrases has to be present even when it is empty.
    return Group{
        .name = c.required<std::string>("name"),
        .logo = c.optional<std::string>("logo"),
        .id = c.required<std::string>("id"),
        .phrases = c.requiredArray<std::string>("phrases"),
    };
}

void Group::encode(platform::json::ObjectEncoder& e) const {
    e.field("name", name).field("logo", logo).field("id", id).field("phrases", phrases);
}

}  // namespace parlon
