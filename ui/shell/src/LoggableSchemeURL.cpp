/*
 * Makes a short, single-line form of a URL for the log, and only for the app's own scheme. The
 * text is decoded one code point at a time, filtered, and encoded again, so the result is
 * well-formed UTF-8 whatever came in. It ends at the query, the fragment or the byte limit,
 * whichever comes first.
 */
#include "facetta/LoggableSchemeURL.h"

#include <cstdint>

namespace facetta {
namespace {

// Counts bytes of the output, not characters or bytes read.
constexpr std::size_t kMaximumLoggedURLBytes = 256;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point at the front of `text`, consumed; a malformed or cut-short sequence is one
// replacement character for its first byte.
char32_t takeCodePoint(std::string_view& text) {
    // A plain char may be signed, and bytes from 0x80 up would then fail the range tests below.
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 1;
    char32_t value = lead;
    char32_t minimum = 0;
    // The lead byte gives the length, its own payload bits and the smallest value that needs that
    // length. Bytes that can't lead, such as 0x80 to 0xC1 and 0xF5 up, fall to the last branch.
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0x80) {
        text.remove_prefix(1);
        return kReplacementCharacter;
    }
    if (text.size() < length) {
        text.remove_prefix(1);
        return kReplacementCharacter;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            text.remove_prefix(1);
            return kReplacementCharacter;
        }
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, values past the Unicode range and surrogates. E0 80 AF decodes to
    // 0x2F, below the minimum of 0x800, so it can't pass as a slash.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        text.remove_prefix(1);
        return kReplacementCharacter;
    }
    text.remove_prefix(length);
    return value;
}

// Covers both control ranges and the Unicode line and paragraph separators, each of which could
// break a log line.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Folds only ASCII letters, so the locale has no say, and compares the colon as well: a longer
// scheme with the same beginning doesn't match.
bool hasOurScheme(std::string_view text) {
    constexpr std::string_view scheme = "tavrin:";
    if (text.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

}  // namespace

// No value means another scheme.
std::optional<std::string> loggableSchemeURL(std::string_view text) {
    if (!hasOurScheme(text)) return std::nullopt;
    std::string loggable;
    while (!text.empty()) {
        const char32_t c = takeCodePoint(text);
        // Whatever a query or fragment carries stays out of the log.
        if (c == '?' || c == '#') break;
        if (isControl(c)) continue;
        std::string encoded;
        appendUTF8(encoded, c);
        // Tested before appending, so a character is never cut: at 255 bytes a two-byte one ends
        // the text. A malformed byte counts as three, the size of its replacement.
        if (loggable.size() + encoded.size() > kMaximumLoggedURLBytes) break;
        loggable += encoded;
    }
    return loggable;
}

}  // namespace facetta
