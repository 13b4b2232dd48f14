/*
 * Offers text helpers that work on UTF-8 without using the process locale. Searching, the e-mail
 * test and the numeric comparison work on bytes and treat only ASCII letters and digits as such.
 * Counting, reversing and capitalizing decode code points through utf8proc, all by way of
 * nextCodePoint(), which reports an invalid byte as one unit so that the loops always advance and
 * the byte is kept. Inputs are views that are only read.
 */
#include "bedrune/TextExtensions.h"

#include <utf8proc.h>

#include <cstddef>
#include <vector>

namespace bedrune {
namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isLocalPartCharacter(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool isDomainCharacter(char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-'; }

char foldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The caller must ensure that position + searched.size() does not exceed text.size(); find() does
// so through `last`.
bool matchesAt(std::string_view text, std::size_t position, std::string_view searched, bool foldCase) {
    for (std::size_t i = 0; i < searched.size(); ++i) {
        char a = text[position + i];
        char b = searched[i];
        if (foldCase) {
            a = foldAsciiCase(a);
            b = foldAsciiCase(b);
        }
        if (a != b) return false;
    }
    return true;
}

std::optional<std::size_t> find(std::string_view text, std::string_view searched,
                                StringCompareOptions options) {
    // An empty search text counts as not found. The size test also keeps the subtraction for
    // `last` from wrapping around.
    if (searched.empty() || searched.size() > text.size()) return std::nullopt;
    const bool foldCase = contains(options, StringCompareOptions::caseInsensitive);
    const bool anchored = contains(options, StringCompareOptions::anchored);
    const std::size_t last = text.size() - searched.size();
    if (contains(options, StringCompareOptions::backwards)) {
        // Tests before it decrements, so position 0 is tried and the unsigned counter ends the
        // loop cleanly. With "a/b/c" and "/", last is 4; position 4 fails and 3 matches.
        for (std::size_t position = last + 1; position-- > 0;) {
            if (matchesAt(text, position, searched, foldCase)) return position;
            // Anchored allows a single position: the end of the text when searching backwards,
            // otherwise the start.
            if (anchored) break;
        }
        return std::nullopt;
    }
    for (std::size_t position = 0; position <= last; ++position) {
        if (matchesAt(text, position, searched, foldCase)) return position;
        if (anchored) break;
    }
    return std::nullopt;
}

}  // namespace

// Returns what follows the match. It is the last match only with the backwards option: for "a/b/c"
// and "/" that gives "c", without it "b/c". A match at the very end gives an empty string, not
// nullopt.
std::optional<std::string> string(std::string_view text, std::string_view afterLast,
                                  StringCompareOptions options) {
    const auto position = find(text, afterLast, options);
    if (!position) return std::nullopt;
    return std::string(text.substr(*position + afterLast.size()));
}

bool isEmail(std::string_view text) {
    // Every character after "@" is a domain character, and the top-level part (letters only) is
    // what follows the last dot, so one pass decides it.
    const auto at = text.find('@');
    if (at == 0 || at == std::string_view::npos) return false;
    for (std::size_t i = 0; i < at; ++i) {
        if (!isLocalPartCharacter(text[i])) return false;
    }
    // Splitting at the first "@" is enough, because a second one is not a domain character and
    // fails below.
    const auto domain = text.substr(at + 1);
    for (const char c : domain) {
        if (!isDomainCharacter(c)) return false;
    }
    const auto lastDot = domain.rfind('.');
    if (lastDot == std::string_view::npos || lastDot == 0) return false;
    const auto topLevel = domain.substr(lastDot + 1);
    if (topLevel.size() < 2 || topLevel.size() > 64) return false;
    for (const char c : topLevel) {
        if (!isAsciiLetter(c)) return false;
    }
    return true;
}

namespace {

// The digit run starting at `position`, without its leading zeros; `position` moves past it.
std::string_view digitRun(std::string_view text, std::size_t& position) {
    const std::size_t start = position;
    while (position < text.size() && isAsciiDigit(text[position])) ++position;
    // The stripping stops at one character, so "000" becomes "0" and still compares as a number.
    std::string_view run = text.substr(start, position - start);
    while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
    return run;
}

}  // namespace

// Orders texts so that digit runs count as numbers: "file10" comes after "file9", since its run is
// longer. Runs are not converted to integers, so their length cannot overflow anything. Leading
// zeros are ignored, which makes "a01" and "a1" the same.
ComparisonResult compareNumeric(std::string_view left, std::string_view right) {
    std::size_t l = 0;
    std::size_t r = 0;
    while (l < left.size() && r < right.size()) {
        if (isAsciiDigit(left[l]) && isAsciiDigit(right[r])) {
            const auto a = digitRun(left, l);
            const auto b = digitRun(right, r);
            // Without leading zeros, the longer run is the larger value; equal lengths compare by digit.
            if (a.size() != b.size()) {
                return a.size() < b.size() ? ComparisonResult::orderedAscending : ComparisonResult::orderedDescending;
            }
            if (const int order = a.compare(b); order != 0) {
                return order < 0 ? ComparisonResult::orderedAscending : ComparisonResult::orderedDescending;
            }
            // digitRun() has already moved both positions past their runs.
            continue;
        }
        // Unsigned, so that bytes of non-ASCII characters sort after ASCII even where char is
        // signed.
        const auto a = static_cast<unsigned char>(left[l++]);
        const auto b = static_cast<unsigned char>(right[r++]);
        if (a != b) return a < b ? ComparisonResult::orderedAscending : ComparisonResult::orderedDescending;
    }
    if (l == left.size() && r == right.size()) return ComparisonResult::orderedSame;
    // Everything up to here was equal, so the text that ends first comes first: "ab" before "abc".
    return l == left.size() ? ComparisonResult::orderedAscending : ComparisonResult::orderedDescending;
}

namespace {

// The next code point of `text` at `at` and its length in bytes; an invalid byte gives -1 and 1.
std::pair<utf8proc_int32_t, std::size_t> nextCodePoint(std::string_view text, std::size_t at) {
    // `at` must lie inside the text, which the callers' loop conditions ensure.
    utf8proc_int32_t codePoint = -1;
    const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                         static_cast<utf8proc_ssize_t>(text.size() - at), &codePoint);
    if (length <= 0) return {-1, 1};
    return {codePoint, static_cast<std::size_t>(length)};
}

// Covers the tab and the Unicode space separators; a line feed is a control character and is not
// included.
bool isBlank(utf8proc_int32_t codePoint) {
    return codePoint == '\t' || utf8proc_category(codePoint) == UTF8PROC_CATEGORY_ZS;
}

}  // namespace

namespace {

// The byte ranges of the text's user-perceived characters, in order.
std::vector<std::string_view> graphemes(std::string_view text) {
    // The clusters are views into `text` and are valid only as long as its bytes are.
    std::vector<std::string_view> clusters;
    std::size_t start = 0;
    utf8proc_int32_t previous = -1;
    // Carries context between calls, since some breaks depend on more than two neighbouring code
    // points, as in runs of flag symbols.
    utf8proc_int32_t state = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [codePoint, length] = nextCodePoint(text, at);
        // A stray byte is a character of its own, and breaks what came before.
        const bool breaksBefore = codePoint < 0 || previous < 0 ||
                                  utf8proc_grapheme_break_stateful(previous, codePoint, &state);
        // On the first pass `at` equals `start`, so no empty cluster is added.
        if (breaksBefore && at > start) {
            clusters.push_back(text.substr(start, at - start));
            start = at;
        }
        if (codePoint < 0) {
            clusters.push_back(text.substr(at, length));
            // Starting over after the stray byte, with no previous code point, forces a break
            // before whatever follows.
            start = at + length;
            previous = -1;
            state = 0;
        } else {
            previous = codePoint;
        }
        at += length;
    }
    // The loop stores a cluster only when the next one begins, so the last one is still open here.
    if (start < text.size()) clusters.push_back(text.substr(start));
    return clusters;
}

}  // namespace

std::size_t graphemeCount(std::string_view text) { return graphemes(text).size(); }

std::string reversedGraphemes(std::string_view text) {
    const auto clusters = graphemes(text);
    std::string reversed;
    reversed.reserve(text.size());
    // Whole clusters are appended, so an "e" with a combining accent, followed by "x", becomes "x"
    // followed by the still accented "e".
    for (auto cluster = clusters.rbegin(); cluster != clusters.rend(); ++cluster) reversed.append(*cluster);
    return reversed;
}

// Raises the first character of each word and lowers the rest: "hELLO wORLD" becomes "Hello
// World". Only blanks begin a new word, so "o'neil" gives "O'neil" and a letter after a line feed
// is lowered.
std::string capitalizedWords(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    bool startOfWord = true;
    for (std::size_t at = 0; at < text.size();) {
        const auto [codePoint, length] = nextCodePoint(text, at);
        if (codePoint < 0) {
            result.append(text.substr(at, length));
            at += length;
            // An invalid byte is copied as it is and counts as part of a word, so a letter right
            // after it is lowered.
            startOfWord = false;
            continue;
        }
        at += length;
        utf8proc_int32_t mapped = codePoint;
        if (isBlank(codePoint)) {
            startOfWord = true;
        } else {
            mapped = startOfWord ? utf8proc_toupper(codePoint) : utf8proc_tolower(codePoint);
            startOfWord = false;
        }
        // Four bytes hold any code point in UTF-8. The mapped character may take more or fewer
        // bytes than its source, so the reserved size is only an estimate.
        utf8proc_uint8_t encoded[4];
        const auto written = utf8proc_encode_char(mapped, encoded);
        result.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
    }
    return result;
}

}  // namespace bedrune
