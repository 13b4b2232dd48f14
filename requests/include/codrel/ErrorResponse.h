/*
 * Holds one error item whose four members may each be absent, and describes it to the platform's
 * error type through the traits below.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error/Error.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace codrel {

// One item of the backend's error body. Encoding leaves out the members without a value.
struct ErrorResponse {
    std::optional<std::string> message;
    std::optional<std::string> name;
    std::optional<std::int64_t> code;
    std::optional<std::int64_t> status;

    static ErrorResponse decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;

    // Compares member by member, so an absent code differs from a code of 0.
    friend bool operator==(const ErrorResponse&, const ErrorResponse&) = default;
};

}  // namespace codrel

template <>
struct platform::ErrorTraits<codrel::ErrorResponse> {
    static std::string domain(const codrel::ErrorResponse&) { return "Codrel.ErrorResponse"; }
    // Always 1, whatever the item's own code member holds; items with codes 7 and 9 differ only in
    // their members.
    static std::int64_t code(const codrel::ErrorResponse&) { return 1; }
    static std::string description(const codrel::ErrorResponse& error) { return error.message.value_or(""); }
};
