/*
 * Encodes bytes as padded Base64 through OpenSSL.
 */
#include "Base64.h"

#include <openssl/evp.h>

namespace codrel::detail {

std::string base64(const std::vector<std::uint8_t>& bytes) {
    // Four characters per started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    // OpenSSL also writes a closing NUL, which lands on the string's own terminator.
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace codrel::detail
