#pragma once

namespace bedrune {

// How a text search compares: a bit set. Letter case is folded for ASCII letters only; texts
// always compare byte for byte otherwise, as `literal` asks.
enum class StringCompareOptions : unsigned {
    none = 0,
    caseInsensitive = 1U << 0,
    literal = 1U << 1,
    backwards = 1U << 2,  // the last match rather than the first
    anchored = 1U << 3,   // only a match at the start (at the end, with backwards)
};

constexpr StringCompareOptions operator|(StringCompareOptions a, StringCompareOptions b) {
    return static_cast<StringCompareOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr bool contains(StringCompareOptions options, StringCompareOptions option) {
    return (static_cast<unsigned>(options) & static_cast<unsigned>(option)) != 0;
}

}  // namespace bedrune
