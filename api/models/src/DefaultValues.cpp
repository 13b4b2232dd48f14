/*
 * Maps a protocol text and a whole nested location to and from JSON; both keys are required when
 * decoding.
 */
#include "parlon/DefaultValues.h"

namespace parlon {

DefaultValues DefaultValues::decode(const platform::json::DecodingContext& c) {
    return DefaultValues{
        .protocol = c.required<std::string>("protocol"),
        .location = c.required<Location>("location"),
    };
}

void DefaultValues::encode(platform::json::ObjectEncoder& e) const {
    e.field("protocol", protocol).field("location", location);
}

}  // namespace parlon
