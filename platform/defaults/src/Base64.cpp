/*
 * Converts bytes to padded Base64 text and back, three bytes to four digits at a time, through a
 * 24-bit group. The encoder indexes the alphabet directly and the decoder uses a reverse table
 * built from it at compile time, so the two cannot disagree. The decoder accepts only text the
 * encoder could have produced; empty text gives empty bytes.
 */
#include "Base64.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeReverse() {
    std::array<int, 256> reverse{};
    // Characters outside the alphabet, "=" included, stay at -1, which makes the decoder refuse
    // misplaced padding.
    reverse.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        reverse[static_cast<unsigned char>(kAlphabet[i])] = int(i);
    return reverse;
}

constexpr std::array<int, 256> kReverse = makeReverse();

}  // namespace

std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        if (count > 1) group |= std::uint32_t(bytes[i + 1]) << 8;
        if (count > 2) group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k) {
            // A group of n bytes has n + 1 digits: the single byte 0x61 gives "YQ==".
            text.push_back(k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=');
        }
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::size_t padding = 0;
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Padding shifts in zeros to keep the bytes aligned. "YR==" gives 0x611000, whose low
            // 16 bits are not zero, so it is refused.
            if (k >= 4 - padding) {
                group <<= 6;
                continue;
            }
            const int digit = kReverse[static_cast<unsigned char>(text[i + k])];
            if (digit < 0) return std::nullopt;
            group = (group << 6) | std::uint32_t(digit);
        }
        // Canonical form: the bits under the padding are zero.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
            return std::nullopt;
        bytes.push_back(std::uint8_t(group >> 16));
        if (padding < 2) bytes.push_back(std::uint8_t(group >> 8));
        if (padding < 1) bytes.push_back(std::uint8_t(group));
    }
    return bytes;
}

}  // namespace platform
