/*
 * Writes 16 bytes as an upper-case UUID string, either given bytes or random ones from OpenSSL.
 */
#include "bedrune/UUIDString.h"

#include <openssl/rand.h>

#include "platform/base/Hex.h"
#include "platform/error/Fatal.h"

namespace bedrune {

std::string uuidString(const std::array<std::uint8_t, 16>& bytes) {
    std::string text;
    // 32 hex digits and four hyphens, in groups of 8, 4, 4, 4 and 12.
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(platform::hexDigit(bytes[i] >> 4, platform::HexCase::upper));
        text.push_back(platform::hexDigit(bytes[i], platform::HexCase::upper));
    }
    return text;
}

std::string randomUUIDString() {
    std::array<std::uint8_t, 16> bytes{};
    // RAND_bytes returns 1 only on success; any other result must not become an identifier.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        platform::fatal("randomUUIDString: the random generator of OpenSSL failed");
    }
    // Only the high half changes: 0xF7 becomes 0x47, so the third group starts with 4.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuidString(bytes);
}

}  // namespace bedrune
