#pragma once

#include <string_view>

namespace platform {

// Equal but for the case of ASCII letters: how URL schemes, host names and protocol keywords
// compare. Letters outside ASCII compare exactly.
constexpr bool equalsIgnoringASCIICase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (lower(left[i]) != lower(right[i])) return false;
    }
    return true;
}

}  // namespace platform
