/*
 * Checks Ed25519 signatures through OpenSSL's EVP interface. The Base64 form decodes the signature
 * and hands it to the raw form, which enforces the lengths, so both accept the same keys and
 * signatures.
 */
#include "platform/update/UpdateSignature.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "platform/base/Base64.h"

namespace platform {

bool verifyEd25519(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()),
        EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // separate digest here.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match; zero and negative results, a mismatch or an internal error, both count
    // as refusal.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

bool verifyEd25519(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::string_view base64Signature) {
    const auto length = base64DecodedLength(base64Signature);
    if (!length) return false;
    std::vector<std::uint8_t> signature(*length);
    return base64Decode(base64Signature, signature) && verifyEd25519(publicKey, message, signature);
}

}  // namespace platform
