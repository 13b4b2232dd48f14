/*
 * Makes X25519 private keys and derives their public keys with OpenSSL. Failures come back as
 * errors built by one helper, and temporary copies of private bytes are wiped before returning.
 */
#include "pelorin/PrivateKey.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "KeyBase64.h"

namespace pelorin {
namespace {

// OpenSSL's reason for the failure just seen, and its error queue left empty for the next call.
std::unexpected<platform::Error> keyError(KeyErrorCode code, std::string_view what) {
    std::string description(what);
    // Takes the oldest queued reason. Zero means OpenSSL left none, and the description is then
    // `what` alone.
    if (const unsigned long reason = ERR_get_error(); reason != 0) {
        char text[256];
        ERR_error_string_n(reason, text, sizeof text);
        description.append(": ").append(text);
    }
    ERR_clear_error();
    return std::unexpected(platform::Error(std::string(kKeyErrorDomain), static_cast<std::int64_t>(code),
                                           std::move(description)));
}

}  // namespace

PrivateKey::~PrivateKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::expected<PrivateKey, platform::Error> PrivateKey::generate() {
    KeyBytes bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        return keyError(KeyErrorCode::randomSourceFailed, "The random source failed");
    }
    // Clamping clears the three lowest bits of the first byte, then clears the top bit of the last
    // byte and sets the one below it. A first byte of 0xff becomes 0xf8; a last byte of 0xff
    // becomes 0x7f, and 0x00 becomes 0x40.
    bytes[0] &= 248;
    bytes[31] &= 127;
    bytes[31] |= 64;
    PrivateKey key(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return key;
}

std::expected<BaseKey, platform::Error> PrivateKey::publicKey() const {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes_.data(), bytes_.size()), &EVP_PKEY_free);
    if (!key) return keyError(KeyErrorCode::publicKeyFailed, "The public key could not be derived");
    KeyBytes publicBytes;
    // Goes in as the room in the buffer and comes back as the number of bytes written, hence the
    // check against kKeyLength.
    std::size_t length = publicBytes.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), publicBytes.data(), &length) != 1 || length != kKeyLength) {
        return keyError(KeyErrorCode::publicKeyFailed, "The public key could not be derived");
    }
    return BaseKey(publicBytes);
}

std::string PrivateKey::base64Key() const { return detail::base64Of(bytes_); }

}  // namespace pelorin
