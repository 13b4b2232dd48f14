#include "pelorin/PrivateKey.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "Base64.h"

namespace pelorin {

PrivateKey::~PrivateKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

PrivateKey PrivateKey::generate() {
    KeyBytes bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("the random source failed");
    }
    bytes[0] &= 248;
    bytes[31] &= 127;
    bytes[31] |= 64;
    PrivateKey key(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return key;
}

BaseKey PrivateKey::publicKey() const {
    // With 32 valid bytes, OpenSSL fails only when it cannot allocate.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes_.data(), bytes_.size()), &EVP_PKEY_free);
    if (!key) {
        throw std::bad_alloc();
    }
    KeyBytes publicBytes;
    std::size_t length = publicBytes.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), publicBytes.data(), &length) != 1 || length != kKeyLength) {
        throw std::bad_alloc();
    }
    return BaseKey(publicBytes);
}

std::string PrivateKey::base64Key() const { return detail::base64Of(bytes_); }

}  // namespace pelorin
