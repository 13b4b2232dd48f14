/*
 * Turns outside text into a bounded piece of a log line in three steps. The URL parts that may
 * carry secrets are dropped from the raw text first, then the remainder is decoded one code point
 * at a time, and each one is written back as UTF-8 or as an escape while the byte limit is
 * watched. The limit therefore counts output bytes, after escaping.
 */
#include "platform/describe/LoggableText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/base/Hex.h"

namespace platform {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::string_view kCutMarker = "\xE2\x80\xA6";  // …

// The code point at the front of `text`, consumed; a malformed or cut-short sequence is one
// replacement character for its first byte.
char32_t takeCodePoint(std::string_view& text) {
    // The caller must pass a non-empty view. At least one byte is consumed on every path, which is
    // what ends the loop in loggableText.
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 1;
    char32_t value = lead;
    // The smallest value that needs this length; E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    char32_t minimum = 0;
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
            // Dropping just the lead byte lets the next one start a character: C3 41 gives a
            // replacement character and then A.
            text.remove_prefix(1);
            return kReplacementCharacter;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // A lead of F4 can still decode past 0x10FFFF, and ED A0 80 decodes to the surrogate 0xD800,
    // so both ranges are checked after decoding.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        text.remove_prefix(1);
        return kReplacementCharacter;
    }
    text.remove_prefix(length);
    return value;
}

// Takes code points, not bytes: the second byte of "Ü" (C3 9C) lies in the C1 range but is no
// control character.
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

void appendEscaped(std::string& out, char32_t c) {
    out += "\\u{";
    const int digits = c > 0xFF ? 4 : 2;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hexDigit(static_cast<std::uint8_t>((c >> shift) & 0xF), HexCase::upper);
    out += '}';
}

// The length of a URL scheme and its ":" at the front (RFC 3986: a letter, then letters, digits,
// "+", "-", "."), or 0.
std::size_t schemeLength(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ':') return i + 1;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// A URL without its user part, query and fragment; any other text as it is.
std::string withoutURLSecrets(std::string_view text) {
    const std::size_t scheme = schemeLength(text);
    if (scheme == 0) return std::string(text);
    // Cut before the search for "@", so that one inside a query is not taken for the end of a user
    // part when no "/" follows the host.
    text = text.substr(0, std::min(text.find_first_of("?#"), text.size()));
    std::string kept(text.substr(0, scheme));
    std::string_view rest = text.substr(scheme);
    if (rest.starts_with("//")) {
        kept += "//";
        rest.remove_prefix(2);
        const std::string_view authority = rest.substr(0, std::min(rest.find('/'), rest.size()));
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    }
    kept += rest;
    return kept;
}

}  // namespace

std::string loggableText(std::string_view text, std::size_t maximumBytes) {
    const std::string plain = withoutURLSecrets(text);
    // A view into plain, which must stay alive as long as the loop reads from it.
    std::string_view rest = plain;
    std::string loggable;
    // Where a cut leaves room for its marker: always after a whole character.
    std::size_t cutAt = 0;
    while (!rest.empty()) {
        const char32_t c = takeCodePoint(rest);
        std::string encoded;
        if (isControl(c)) {
            appendEscaped(encoded, c);
        } else {
            appendUTF8(encoded, c);
        }
        // An encoded character or escape goes in whole or not at all. With a limit of 5, "abcde"
        // fits; for "abcdef" the f overflows, the text shrinks to cutAt, 2, and the three-byte
        // marker makes it 5 again.
        if (loggable.size() + encoded.size() > maximumBytes) {
            loggable.resize(cutAt);
            // Fails only for limits under three bytes, where cutAt is still 0 and the result of a
            // cut is empty.
            if (cutAt + kCutMarker.size() <= maximumBytes) loggable += kCutMarker;
            break;
        }
        loggable += encoded;
        if (loggable.size() + kCutMarker.size() <= maximumBytes) cutAt = loggable.size();
    }
    return loggable;
}

}  // namespace platform
