/*
 * Builds signed update feeds for the tests. Items made by enclosure are joined and wrapped by
 * feedWith, and a TestSigningKey signs the finished bytes. Two signatures are involved: the one
 * inside an item covers the package, the one over the feed covers the whole document, so any later
 * change to an item needs a new feed signature.
 */
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Base64.h"

namespace platform::update_testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A signing key made for the test: nothing private is ever stored.
class TestSigningKey {
public:
    // Uses EXPECT because the ASSERT macros return from the function and can't be used in a
    // constructor.
    TestSigningKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY* made = nullptr;
        EXPECT_EQ(EVP_PKEY_keygen_init(context.get()), 1);
        EXPECT_EQ(EVP_PKEY_keygen(context.get(), &made), 1);
        key_.reset(made);
    }

    Bytes publicKey() const {
        // A raw Ed25519 public key is 32 bytes long, and a signature, below, is 64.
        Bytes raw(32);
        std::size_t length = raw.size();
        EXPECT_EQ(EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length), 1);
        return raw;
    }

    std::string sign(const Bytes& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        Bytes signature(64);
        std::size_t length = signature.size();
        // No digest is named because Ed25519 does its own hashing; it also has to sign the message
        // in one call.
        EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()), 1);
        EXPECT_EQ(EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()),
                  1);
        return base64Encode(signature);
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
};

// The values go into the XML unescaped, so they must not contain quotes, ampersands or angle
// brackets.
inline std::string enclosure(std::int64_t build, const std::string& version, const std::string& url,
                             std::uint64_t length, const std::string& signature) {
    return "<item><title>Tavrin " + version + "</title><enclosure url=\"" + url + "\" length=\"" +
           std::to_string(length) + "\" build=\"" + std::to_string(build) + "\" version=\"" + version +
           "\" signature=\"" + signature + "\" type=\"application/vnd.debian.binary-package\"/></item>";
}

inline Bytes feedWith(const std::string& items) {
    return bytesOf("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Tavrin</title>" + items +
                   "</channel></rss>");
}

}  // namespace platform::update_testing
