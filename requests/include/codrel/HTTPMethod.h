/*
 * Maps request methods to their wire texts and back, with one switch serving both directions.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace codrel {

enum class HTTPMethod { get, post, head, delete_ };

// fromRaw searches this list, so an enumerator missing here would never be found from its text.
inline constexpr std::array<HTTPMethod, 4> kHTTPMethodAllCases = {HTTPMethod::get, HTTPMethod::post,
                                                                  HTTPMethod::head, HTTPMethod::delete_};

constexpr std::string_view rawValue(HTTPMethod method) {
    switch (method) {
        case HTTPMethod::get:
            return "GET";
        case HTTPMethod::post:
            return "POST";
        case HTTPMethod::head:
            return "HEAD";
        case HTTPMethod::delete_:
            return "DELETE";
    }
    // Reached only by a value cast from outside the four enumerators; it yields an empty view.
    return {};
}

// Exactly the four raw texts, letter case included.
constexpr std::optional<HTTPMethod> fromRaw(std::string_view text) {
    // "POST" matches on the second pass; "post" matches nothing and gives nullopt.
    for (const auto method : kHTTPMethodAllCases) {
        if (rawValue(method) == text) return method;
    }
    return std::nullopt;
}

}  // namespace codrel
