#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "pelorin/BaseKey.h"
#include "pelorin/PrivateKey.h"

namespace {

using pelorin::BaseKey;
using pelorin::PrivateKey;

template <class T>
concept Streamable = requires(std::ostream& stream, const T& value) {
    stream << value;
};
static_assert(!Streamable<PrivateKey>, "a private key has no text form");

std::string hexOf(const pelorin::KeyBytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (auto byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

pelorin::KeyBytes bytesOfHex(const std::string& hex) {
    pelorin::KeyBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    return bytes;
}

// RFC 7748, section 6.1: Alice's and Bob's key pairs.
TEST(Pelorin, Rfc7748PublicKeysOfBothPrivateKeys) {
    const struct {
        const char* privateKey;
        const char* publicKey;
    } pairs[] = {
        {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
         "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
        {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
         "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
    };
    for (const auto& pair : pairs) {
        PrivateKey key{BaseKey(bytesOfHex(pair.privateKey))};
        EXPECT_EQ(hexOf(key.publicKey().bytes()), pair.publicKey);
    }
}

TEST(Pelorin, GeneratedKeysAreClampedAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        PrivateKey key = PrivateKey::generate();
        const auto& bytes = key.bytes();
        ASSERT_EQ(bytes[0] & 7, 0);
        ASSERT_EQ(bytes[31] & 128, 0);
        ASSERT_EQ(bytes[31] & 64, 64);
        seen.insert(key.base64Key());
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Pelorin, Base64RoundTripsThroughBothKeyKinds) {
    PrivateKey generated = PrivateKey::generate();
    auto parsed = BaseKey::fromBase64(generated.base64Key());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->bytes(), generated.bytes());
    EXPECT_EQ(PrivateKey(*parsed).publicKey(), generated.publicKey());
    std::string publicText = generated.publicKey().base64Key();
    EXPECT_EQ(publicText.size(), 44u);
    EXPECT_EQ(BaseKey::fromBase64(publicText)->base64Key(), publicText);
}

TEST(Pelorin, FromBase64RefusesAllButCanonicalKeys) {
    // 32 bytes of 0x00..0x1f, canonically "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=".
    const std::string valid = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    ASSERT_TRUE(BaseKey::fromBase64(valid).has_value());
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"43 characters", valid.substr(0, 43)},
        {"45 characters", valid + "="},
        {"bad character", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd*h8="},
        {"blank inside", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd h8="},
        {"31 bytes", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg=="},
        {"33 bytes", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g"},
        {"non-canonical last character", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9="},
        {"empty", ""},
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(BaseKey::fromBase64(text.text).has_value()) << text.name;
    }
}

}  // namespace
