/*
 * Seals and opens file contents with AES-256-GCM, in one buffer of magic, nonce, ciphertext and
 * tag. Both directions go through begin(), which sets up the cipher, and then
 * addAuthenticatedData(), which must run before any content and feed the same bytes in the same
 * order on both sides. Failures give nullopt without a reason.
 */
#include "SecuredFileFormat.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace tessary::detail {
namespace {

// Frees the context on each way out; OpenSSL also clears the key material in it.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// 4 bytes of magic and 12 of nonce put the ciphertext at offset 16. A plaintext of 100 bytes makes
// a file of 16 + 100 + 16 = 132.
constexpr std::size_t kHeaderSize = kSecuredFileMagic.size() + kSecuredFileNonceSize;

// OpenSSL takes these lengths as int, and a bigger size would not survive the casts.
bool fitsInt(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

// The additional authenticated data: the magic, then the file name.
bool addAuthenticatedData(EVP_CIPHER_CTX* context, std::string_view fileName) {
    // With a null output pointer GCM takes the input as authenticated data and writes nothing. The
    // magic has a fixed length, so no separator is needed before the name.
    int length = 0;
    const auto* magic = reinterpret_cast<const unsigned char*>(kSecuredFileMagic.data());
    const auto* name = reinterpret_cast<const unsigned char*>(fileName.data());
    return fitsInt(fileName.size()) &&
           EVP_CipherUpdate(context, nullptr, &length, magic, static_cast<int>(kSecuredFileMagic.size())) ==
               1 &&
           EVP_CipherUpdate(context, nullptr, &length, name, static_cast<int>(fileName.size())) == 1;
}

// A context for one seal or open with the key and nonce in place.
CipherContext begin(bool encrypt, const SecuredFileKey& key, const std::uint8_t* nonce) {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (context == nullptr) return nullptr;
    const int mode = encrypt ? 1 : 0;
    // The order matters: the cipher is chosen first, then its nonce length is set, and only then
    // are key and nonce given. The null cipher in the last call keeps the one already chosen.
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, mode) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kSecuredFileNonceSize),
                            nullptr) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce, mode) != 1) {
        return nullptr;
    }
    return context;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> sealSecuredFile(const SecuredFileKey& key, std::string_view fileName,
                                                         std::span<const std::uint8_t> plaintext) {
    if (!fitsInt(plaintext.size())) return std::nullopt;
    // Sized once for the parts to be written in place; resizing it later would invalidate the
    // `nonce` and `ciphertext` pointers.
    std::vector<std::uint8_t> contents(kHeaderSize + plaintext.size() + kSecuredFileTagSize);
    std::copy(kSecuredFileMagic.begin(), kSecuredFileMagic.end(), contents.begin());
    std::uint8_t* nonce = contents.data() + kSecuredFileMagic.size();
    // Drawn anew for each seal, because GCM loses its protection when a nonce is repeated under
    // the same key.
    if (RAND_bytes(nonce, static_cast<int>(kSecuredFileNonceSize)) != 1) return std::nullopt;

    auto context = begin(true, key, nonce);
    if (context == nullptr || !addAuthenticatedData(context.get(), fileName)) return std::nullopt;
    std::uint8_t* ciphertext = contents.data() + kHeaderSize;
    int length = 0;
    int finalLength = 0;
    // GCM ciphertext is as long as its plaintext, which the size comparison confirms. The tag
    // exists only after the final call, so it is fetched last, into the 16 bytes left at the end.
    if (EVP_EncryptUpdate(context.get(), ciphertext, &length, plaintext.data(),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), ciphertext + length, &finalLength) != 1 ||
        static_cast<std::size_t>(length + finalLength) != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kSecuredFileTagSize),
                            ciphertext + plaintext.size()) != 1) {
        return std::nullopt;
    }
    return contents;
}

std::optional<std::vector<std::uint8_t>> openSecuredFile(const SecuredFileKey& key, std::string_view fileName,
                                                         std::span<const std::uint8_t> contents) {
    // The size test comes first: it keeps the magic comparison within the contents and the
    // subtraction below from wrapping. The smallest accepted size is 32 bytes, which leaves no
    // ciphertext.
    if (contents.size() < kHeaderSize + kSecuredFileTagSize || !fitsInt(contents.size()) ||
        !std::equal(kSecuredFileMagic.begin(), kSecuredFileMagic.end(), contents.begin())) {
        return std::nullopt;
    }
    // The reverse of sealing: a file of 132 bytes holds 100 of ciphertext.
    const std::size_t ciphertextSize = contents.size() - kHeaderSize - kSecuredFileTagSize;
    const std::uint8_t* ciphertext = contents.data() + kHeaderSize;
    // OpenSSL takes the expected tag through a non-const pointer; hand it a copy.
    std::array<std::uint8_t, kSecuredFileTagSize> tag{};
    std::copy_n(ciphertext + ciphertextSize, tag.size(), tag.begin());

    auto context = begin(false, key, contents.data() + kSecuredFileMagic.size());
    if (context == nullptr || !addAuthenticatedData(context.get(), fileName)) return std::nullopt;
    std::vector<std::uint8_t> plaintext(ciphertextSize);
    int length = 0;
    int finalLength = 0;
    // The update already writes decrypted bytes, but nothing vouches for them until the final call
    // has compared the tag, so the tag has to be set before it. A wrong key, name or nonce shows
    // up there as a failure.
    const bool opened = EVP_DecryptUpdate(context.get(), plaintext.data(), &length, ciphertext,
                                          static_cast<int>(ciphertextSize)) == 1 &&
                        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()),
                                            tag.data()) == 1 &&
                        EVP_DecryptFinal_ex(context.get(), plaintext.data() + length, &finalLength) == 1;
    if (!opened) {
        // Nothing of an unauthenticated plaintext is handed on or left behind.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        return std::nullopt;
    }
    return plaintext;
}

}  // namespace tessary::detail
