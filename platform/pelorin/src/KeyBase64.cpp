#include "KeyBase64.h"

#include <openssl/crypto.h>

#include "platform/base/Base64.h"

namespace pelorin::detail {

std::string base64Of(const KeyBytes& bytes) { return platform::base64Encode(bytes); }

std::optional<KeyBytes> keyFromBase64(std::string_view text) {
    // Decoded straight into a buffer of our own, so that no copy of a private key is left
    // behind unwiped.
    KeyBytes bytes;
    std::optional<KeyBytes> key;
    if (platform::base64Decode(text, bytes)) key = bytes;
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return key;
}

}  // namespace pelorin::detail
