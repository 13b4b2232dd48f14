/*
 * Reads and writes an object with a single text under "message", which decoding requires.
 */
#include "codrel/MessageResponse.h"

namespace codrel {

MessageResponse MessageResponse::decode(const platform::json::DecodingContext& c) {
    return MessageResponse{.message = c.required<std::string>("message")};
}

void MessageResponse::encode(platform::json::ObjectEncoder& e) const { e.field("message", message); }

}  // namespace codrel
