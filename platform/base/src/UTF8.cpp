/*
 * Validates UTF-8 in one forward pass, where each lead byte sets the sequence length and the range
 * allowed for the second byte. That range is enough to exclude overlong forms, surrogates and
 * values above U+10FFFF, so no code point is ever assembled.
 */
#include "platform/base/UTF8.h"

namespace platform {

bool isValidUTF8(std::span<const std::uint8_t> bytes) {
    std::size_t index = 0;
    while (index < bytes.size()) {
        const std::uint8_t lead = bytes[index];
        std::size_t length = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xbf;
        if (lead < 0x80) {
            ++index;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            // After 0xe0 a second byte below 0xa0 would encode a value that fits in two bytes;
            // after 0xed one above 0x9f would encode a surrogate.
            if (lead == 0xe0) low = 0xa0;
            if (lead == 0xed) high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) low = 0x90;
            if (lead == 0xf4) high = 0x8f;
        } else {
            // Reached by lone continuation bytes, by 0xc0 and 0xc1, which could only start
            // overlong forms, and by 0xf5 and above.
            return false;
        }
        // A sequence cut off at the end of a stored value would be read past its last byte.
        if (index + length > bytes.size()) return false;
        for (std::size_t offset = 1; offset < length; ++offset) {
            const std::uint8_t next = bytes[index + offset];
            const std::uint8_t min = offset == 1 ? low : 0x80;
            const std::uint8_t max = offset == 1 ? high : 0xbf;
            if (next < min || next > max) return false;
        }
        index += length;
    }
    return true;
}

bool isValidUTF8(std::string_view text) {
    return isValidUTF8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace platform
