#include "platform/base/Hex.h"

namespace platform {

char hexDigit(unsigned nibble, HexCase letterCase) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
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

}  // namespace platform
