/*
 * Maps a country to and from JSON under the same four keys both ways; a country without phrases
 * still needs its "phrases" list to decode.
 */
#include "parlon/Country.h"

namespace parlon {

Country Country::decode(const platform::json::DecodingContext& c) {
    return Country{
        .name = c.required<std::string>("name"),
        .code = c.required<std::string>("code"),
        .id = c.required<std::string>("id"),
        .phrases = c.requiredArray<std::string>("phrases"),
    };
}

void Country::encode(platform::json::ObjectEncoder& e) const {
    e.field("name", name).field("code", code).field("id", id).field("phrases", phrases);
}

}  // namespace parlon
