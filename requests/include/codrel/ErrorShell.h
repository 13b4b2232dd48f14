/*
 * Holds the list of error items from one error body and describes the whole list to the platform's
 * error type by its first item.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codrel/ErrorResponse.h"
#include "platform/error/Error.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace codrel {

// The backend's error body: a required list of error items.
struct ErrorShell {
    std::vector<ErrorResponse> errors;

    static ErrorShell decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace codrel

template <>
struct platform::ErrorTraits<codrel::ErrorShell> {
    static std::string domain(const codrel::ErrorShell&) { return "Codrel.ErrorShell"; }
    static std::int64_t code(const codrel::ErrorShell&) { return 1; }
    static std::string description(const codrel::ErrorShell& shell) {
        // The empty check must come first, since front() on an empty vector is undefined. A first
        // item without a message gives an empty text even when a later one has a message.
        return shell.errors.empty() ? std::string() : shell.errors.front().message.value_or("");
    }
};
