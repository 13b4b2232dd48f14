#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace platform::json {

inline constexpr std::string_view kEncodingErrorDomain = "EncodingError";

// A value that JSON cannot carry (a non-finite number, text that is not UTF-8). There is one
// kind, invalidValue, with code 0.
struct EncodingError {
    std::string codingPath;
    std::string debugDescription;

    // "invalidValue at <path>: <debugDescription>", or "invalidValue: …" at the top level.
    std::string description() const;
};

}  // namespace platform::json

template <>
struct platform::ErrorTraits<platform::json::EncodingError> {
    static std::string domain(const json::EncodingError&) { return std::string(json::kEncodingErrorDomain); }
    static std::int64_t code(const json::EncodingError&) { return 0; }
    static std::string description(const json::EncodingError& error) { return error.description(); }
};
