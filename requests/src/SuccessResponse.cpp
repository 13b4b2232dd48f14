/*
 * Decodes an object whose success flag may be missing but whose data array may not.
 */
#include "codrel/SuccessResponse.h"

namespace codrel {

SuccessResponse SuccessResponse::decode(const platform::json::DecodingContext& c) {
    return SuccessResponse{
        .success = c.optional<bool>("success"),
        .data = c.requiredArray<std::string>("data"),
    };
}

}  // namespace codrel
