#include "Base64.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>

namespace pelorin::detail {

namespace {

// Canonical padded Base64 of 32 bytes: ten full groups, then two bytes as three characters
// and one "=".
constexpr std::size_t kTextLength = 4 * ((kKeyLength + 2) / 3);

}  // namespace

std::string base64Of(const KeyBytes& bytes) {
    std::string text(kTextLength + 1, '\0');  // EVP_EncodeBlock writes a terminating zero
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                 static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::optional<KeyBytes> keyFromBase64(std::string_view text) {
    if (text.size() != kTextLength) {
        return std::nullopt;
    }
    // EVP_DecodeBlock ignores padding and surrounding blanks, so what it gives is only taken
    // when it encodes back to exactly the same text: that refuses blanks, a wrong count of
    // bytes and stray bits in the last character alike.
    unsigned char decoded[kTextLength / 4 * 3];
    int length = EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    std::optional<KeyBytes> key;
    if (length >= static_cast<int>(kKeyLength)) {
        KeyBytes bytes;
        std::copy_n(decoded, kKeyLength, bytes.begin());
        if (base64Of(bytes) == text) {
            key = bytes;
        }
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    OPENSSL_cleanse(decoded, sizeof decoded);
    return key;
}

}  // namespace pelorin::detail
