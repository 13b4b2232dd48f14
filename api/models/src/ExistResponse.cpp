/*
 * Converts a one-flag answer to and from JSON; a missing exist key fails the decoding.
 */
#include "parlon/ExistResponse.h"

namespace parlon {

ExistResponse ExistResponse::decode(const platform::json::DecodingContext& c) {
    return ExistResponse{.exist = c.required<bool>("exist")};
}

void ExistResponse::encode(platform::json::ObjectEncoder& e) const { e.field("exist", exist); }

}  // namespace parlon
