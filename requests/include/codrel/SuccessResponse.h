#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/json/DecodingContext.h"

namespace codrel {

// A whole body of texts under "data", with the advisory "success" flag.
struct SuccessResponse {
    std::optional<bool> success;
    std::vector<std::string> data;

    static SuccessResponse decode(const platform::json::DecodingContext& c);
};

}  // namespace codrel
