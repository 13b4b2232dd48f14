#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/ComparisonResult.h"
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

// Compares as version texts do: runs of ASCII digits by their value ("1.10" after "1.9"), other
// runs by code unit; a text that ends first comes first, so the empty text precedes every other.
ComparisonResult compareNumeric(std::string_view left, std::string_view right);

// The number of user-perceived characters (extended grapheme clusters): a letter with combining
// accents, or an emoji family joined by zero-width joiners, counts as one. A byte that is not
// part of valid UTF-8 counts as one character.
std::size_t graphemeCount(std::string_view text);

// The user-perceived characters in reverse order, each kept whole: "e" with a combining accent,
// or an emoji sequence joined by zero-width joiners, stays intact. A byte that is not part of
// valid UTF-8 is a character of its own.
std::string reversedGraphemes(std::string_view text);

// Every blank-separated word with its first character in upper case and the rest in lower case
// ("anna.LEE" gives "Anna.lee"), by Unicode's simple case mappings. Invalid UTF-8 is kept as it is.
std::string capitalizedWords(std::string_view text);

}  // namespace bedrune
