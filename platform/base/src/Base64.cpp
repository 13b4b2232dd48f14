/*
 * Converts between bytes and canonical Base64, three bytes to four digits at a time. Both decoders
 * first pass the text through base64DecodedLength, which does all the checking and gives the
 * output size; the decoding loop then relies on that and tests nothing again.
 */
#include "platform/base/Base64.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet into a table indexed by byte value, with -1 for every byte that is not a
// digit, "=" included.
constexpr std::array<std::int8_t, 256> makeDigitValues() {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}

constexpr std::array<std::int8_t, 256> kDigitValues = makeDigitValues();

// The cast keeps a byte above 0x7F from becoming a negative index where char is signed.
int digitValue(char digit) { return kDigitValues[static_cast<unsigned char>(digit)]; }

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Rounds up to whole groups: four bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (count > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
        if (count > 2) group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k) {
            // A group of count bytes needs count + 1 digits, so one byte gives two digits and two
            // "=".
            text.push_back(k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=');
        }
    }
    return text;
}

std::optional<std::size_t> base64DecodedLength(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // A non-empty text has at least four characters here, so looking two from the end stays in
    // range.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t digits = text.size() - padding;
    // Since "=" has no digit value, padding anywhere but the last one or two places is refused
    // here.
    for (std::size_t i = 0; i < digits; ++i) {
        if (digitValue(text[i]) < 0) return std::nullopt;
    }
    // The last digit before the padding carries bits beyond the last byte: they must be zero
    // (two of them under one "=", four under two).
    if (padding > 0) {
        const int last = digitValue(text[digits - 1]);
        // In "Zh==" the last digit is 33, and 33 & 0x0F is 1, so it is refused; "Zg==" ends in 32,
        // which passes.
        if ((last & (padding == 1 ? 0x03 : 0x0F)) != 0) return std::nullopt;
    }
    return text.size() / 4 * 3 - padding;
}

namespace {

// Decodes a text that base64DecodedLength accepted into exactly that many bytes.
void decodeChecked(std::string_view text, std::span<std::uint8_t> bytes) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char digit = text[i + k];
            group = (group << 6) | (digit == '=' ? 0U : static_cast<std::uint32_t>(digitValue(digit)));
        }
        // The bound on out drops the bytes that exist only because padding was read as zero.
        for (int shift = 16; shift >= 0 && out < bytes.size(); shift -= 8) {
            bytes[out++] = static_cast<std::uint8_t>(group >> shift);
        }
    }
}

}  // namespace

bool base64Decode(std::string_view text, std::span<std::uint8_t> bytes) {
    // Checked whole before anything is written, so a refused text leaves no partial bytes.
    const auto length = base64DecodedLength(text);
    if (!length || *length != bytes.size()) return false;
    decodeChecked(text, bytes);
    return true;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    const auto length = base64DecodedLength(text);
    if (!length) return std::nullopt;
    std::vector<std::uint8_t> bytes(*length);
    decodeChecked(text, bytes);
    return bytes;
}

}  // namespace platform
