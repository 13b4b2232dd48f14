#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/StringCompareOptions.h"

namespace bedrune {

// The part of `text` after the match of `searched` (the first match, or the last one with
// `backwards`); nothing when there is no match or `searched` is empty. A match at the very end
// gives the empty text.
std::optional<std::string> string(std::string_view text, std::string_view afterLast,
                                  StringCompareOptions options);

// True when the whole text has the form local@domain.tld: a local part of ASCII letters,
// digits and "._%+-", a domain of ASCII letters, digits, "." and "-", and a top-level part of 2
// to 64 ASCII letters. Linear in the text's length, whatever the input.
bool isEmail(std::string_view text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut off
// at the end.
bool isUTF8(const std::vector<std::uint8_t>& bytes);

}  // namespace bedrune
