#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace platform::json {

inline constexpr std::string_view kDecodingErrorDomain = "DecodingError";

// The kinds of decoding failure; the raw values are the error codes.
enum class DecodingErrorKind : std::int64_t {
    typeMismatch = 0,
    valueNotFound = 1,
    keyNotFound = 2,
    dataCorrupted = 3,
};

std::string_view rawValue(DecodingErrorKind kind);

// Why a document did not decode, and where: `codingPath` reads like "data.items[2].id" and is
// empty when the fault is the document itself.
struct DecodingError {
    DecodingErrorKind kind;
    std::string codingPath;
    std::string debugDescription;

    // "<kind> at <path>: <debugDescription>", or "<kind>: <debugDescription>" at the top level.
    std::string description() const;
};

}  // namespace platform::json

template <>
struct platform::ErrorTraits<platform::json::DecodingError> {
    static std::string domain(const json::DecodingError&) { return std::string(json::kDecodingErrorDomain); }
    static std::int64_t code(const json::DecodingError& error) {
        return static_cast<std::int64_t>(error.kind);
    }
    static std::string description(const json::DecodingError& error) { return error.description(); }
};
