/*
 * Enciphers or deciphers a whole buffer in one call with AES in CBC mode, through OpenSSL's EVP
 * interface. Creation checks the key and IV lengths, and the key's length later picks the cipher:
 * 16 bytes for AES-128, 32 for AES-256. Both directions share one routine that makes a new context
 * per call, so one object serves repeated calls, each starting from the same IV.
 */
#include "gorvath/AES.h"

#include <openssl/evp.h>

#include <memory>

namespace gorvath {

std::expected<AES, AES::AESError> AES::create(Bytes key, Bytes iv) {
    if (key.size() != 16 && key.size() != 32) return std::unexpected(AESError::wrongKey);
    if (iv.size() != 16) return std::unexpected(AESError::wrongIV);
    return AES(std::move(key), std::move(iv));
}

std::expected<AES::Bytes, AES::AESError> AES::encrypt(std::optional<std::span<const std::uint8_t>> data) const {
    return crypt(data, true);
}

std::expected<AES::Bytes, AES::AESError> AES::decrypt(std::optional<std::span<const std::uint8_t>> data) const {
    return crypt(data, false);
}

std::expected<AES::Bytes, AES::AESError> AES::crypt(std::optional<std::span<const std::uint8_t>> data,
                                                   bool encipher) const {
    // Only absent data stops here. An empty span goes on: enciphered it becomes one block of
    // padding, deciphered it fails in the final step.
    if (!data) return std::unexpected(AESError::emptyData);
    constexpr std::size_t kBlock = 16;
    // EVP lengths are ints; a value this large is never one of ours.
    if (data->size() > static_cast<std::size_t>(INT32_MAX) - 2 * kBlock) return std::unexpected(AESError::cryptFailed);

    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    if (!context) return std::unexpected(AESError::cryptFailed);
    const EVP_CIPHER* cipher = key_.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    if (EVP_CipherInit_ex(context.get(), cipher, nullptr, key_.data(), iv_.data(), encipher ? 1 : 0) != 1) {
        return std::unexpected(AESError::cryptFailed);
    }
    // Sized once: the input and one block of padding.
    Bytes output(data->size() + kBlock);
    int written = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, data->data(), static_cast<int>(data->size())) != 1) {
        return std::unexpected(AESError::cryptFailed);
    }
    int last = 0;
    // Padding is added or checked here. Enciphering 20 bytes, the update writes 16 and this step
    // 16 more; deciphering those 32 gives 20 back, hence the trimming below.
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &last) != 1) {
        return std::unexpected(AESError::cryptFailed);
    }
    output.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return output;
}

}  // namespace gorvath
