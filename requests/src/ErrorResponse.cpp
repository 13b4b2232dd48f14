/*
 * Reads and writes one error object as JSON, with the same four keys in both directions; decoding
 * asks for each of them as optional.
 */
#include "codrel/ErrorResponse.h"

namespace codrel {

ErrorResponse ErrorResponse::decode(const platform::json::DecodingContext& c) {
    return ErrorResponse{
        .message = c.optional<std::string>("message"),
        .name = c.optional<std::string>("name"),
        .code = c.optional<std::int64_t>("code"),
        .status = c.optional<std::int64_t>("status"),
    };
}

void ErrorResponse::encode(platform::json::ObjectEncoder& e) const {
    e.field("message", message).field("name", name).field("code", code).field("status", status);
}

}  // namespace codrel
