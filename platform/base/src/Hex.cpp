/*
 * Converts between bytes and hexadecimal text, high digit first. Encoding writes one chosen letter
 * case, while decoding takes either, even mixed within one text, and gives nothing at all if one
 * character is wrong.
 */
#include "platform/base/Hex.h"

namespace platform {

char hexDigit(unsigned nibble, HexCase letterCase) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    // The mask keeps the index inside the table and lets hexEncode pass a whole byte to get its
    // low digit: 0x9f gives "f".
    return (letterCase == HexCase::lower ? kLower : kUpper)[nibble & 0x0F];
}

std::string hexEncode(std::span<const std::uint8_t> bytes, HexCase letterCase) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(hexDigit(byte >> 4, letterCase));
        text.push_back(hexDigit(byte, letterCase));
    }
    return text;
}

std::optional<unsigned> hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<unsigned>(digit - '0');
    if (digit >= 'a' && digit <= 'f') return static_cast<unsigned>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F') return static_cast<unsigned>(digit - 'A' + 10);
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t index = 0; index < text.size(); index += 2) {
        const auto high = hexValue(text[index]);
        const auto low = hexValue(text[index + 1]);
        if (!high || !low) return std::nullopt;
        // For "9f" this is 9 << 4 | 15, which is 0x9f.
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
    }
    return bytes;
}

}  // namespace platform
