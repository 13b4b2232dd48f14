/*
 * Hashes a text with OpenSSL and returns the digest as lowercase hex. The public functions differ
 * only in the algorithm they hand to hexDigest.
 */
#include "bedrune/Digests.h"

#include <openssl/evp.h>

#include "platform/base/Hex.h"
#include "platform/error/Fatal.h"

namespace bedrune {
namespace {

std::string hexDigest(std::string_view text, const EVP_MD* algorithm, std::string_view name) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest counts in size_t, so texts of any length hash whole.
    if (algorithm == nullptr ||
        EVP_Digest(text.data(), text.size(), digest, &length, algorithm, nullptr) != 1) {
        // There is no error result for callers to check: a refused algorithm, as MD5 may be under
        // a FIPS setup, ends up here.
        platform::fatal("OpenSSL cannot compute the " + std::string(name) + " digest");
    }
    // The buffer fits the largest digest, so just the first `length` bytes count: 20 for SHA-1,
    // giving 40 characters.
    return platform::hexEncode(std::span<const std::uint8_t>(digest, length), platform::HexCase::lower);
}

}  // namespace

std::string md5String(std::string_view text) { return hexDigest(text, EVP_md5(), "MD5"); }

std::string sha1String(std::string_view text) { return hexDigest(text, EVP_sha1(), "SHA-1"); }

std::string sha224String(std::string_view text) { return hexDigest(text, EVP_sha224(), "SHA-224"); }

std::string sha256String(std::string_view text) { return hexDigest(text, EVP_sha256(), "SHA-256"); }

std::string sha384String(std::string_view text) { return hexDigest(text, EVP_sha384(), "SHA-384"); }

std::string sha512String(std::string_view text) { return hexDigest(text, EVP_sha512(), "SHA-512"); }

}  // namespace bedrune
