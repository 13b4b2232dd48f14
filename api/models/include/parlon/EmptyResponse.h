#pragma once

#include <string_view>

#include "platform/json/DecodingContext.h"

namespace parlon {

// A payload that carries nothing: any JSON value in its place decodes, null included.
struct EmptyResponse {
    static constexpr std::string_view kTypeName = "EmptyResponse";

    static EmptyResponse decode(const platform::json::DecodingContext&) { return {}; }
};

}  // namespace parlon
