/*
 * Builds the prefix of a log entry and decides whether a text is blank. The blank test decodes
 * UTF-8 one code point at a time and compares each with a fixed set of white space; neither
 * function keeps state between calls.
 */
#include "LogLine.h"

#include <cstdint>
#include <ctime>
#include <optional>

#include "platform/bundle/Bundle.h"

namespace bedrune::detail {
namespace {

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point that starts at `at`, moving past it; absent for a malformed sequence.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0x80) {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is malformed; this check also keeps the loop below
    // within bounds.
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    // Bytes E0 80 A0 would decode to 0x20, a space in three bytes, and are refused here. Two-byte
    // leads start at C2, so that length needs no such check.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    // Moves on success only; a malformed sequence leaves the position where it was.
    at += length;
    return value;
}

}  // namespace

bool isBlank(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto codePoint = nextCodePoint(text, at);
        // Malformed bytes count as content. Bytes C2 A0 decode to (2 << 6) | 0x20 = 0xA0, a
        // no-break space, and the scan goes on. Empty text is blank.
        if (!codePoint || !isWhiteSpace(*codePoint)) return false;
    }
    return true;
}

std::string logPrefix(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char time[64];
    const std::size_t length = std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S +0000", &utc);

    std::string prefix = "[";
    prefix.append(time, length);
    prefix.push_back(' ');
    const auto bundle = platform::Bundle::main();
    const auto& info = bundle->infoDictionary();
    if (const auto name = info.find(platform::kBundleNameKey); name != info.end()) prefix.append(name->second);
    prefix.append("] ");
    return prefix;
}

}  // namespace bedrune::detail
