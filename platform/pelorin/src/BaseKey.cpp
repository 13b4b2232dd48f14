/*
 * Converts keys to and from Base64 text through the shared helpers, wiping a key's bytes when they
 * are no longer needed.
 */
#include "pelorin/BaseKey.h"

#include <openssl/crypto.h>

#include "KeyBase64.h"

namespace pelorin {

BaseKey::~BaseKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::optional<BaseKey> BaseKey::fromBase64(std::string_view text) {
    auto bytes = detail::keyFromBase64(text);
    if (!bytes) {
        return std::nullopt;
    }
    BaseKey key(*bytes);
    // A plain byte array does not wipe itself; only the copy inside `key` does.
    OPENSSL_cleanse(bytes->data(), bytes->size());
    return key;
}

std::string BaseKey::base64Key() const { return detail::base64Of(bytes_); }

}  // namespace pelorin
