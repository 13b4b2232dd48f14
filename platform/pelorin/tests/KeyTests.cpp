/*
 * Checks key generation, public key derivation and the Base64 form against published pairs, bit
 * patterns and malformed texts. The helpers turn a failed result into a recorded test failure and
 * still return a key, so that the tests can stay short. One test swaps OpenSSL's random source for
 * a failing one and restores it before going on.
 */
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>

#include "pelorin/BaseKey.h"
#include "pelorin/PrivateKey.h"
#include "platform/base/Hex.h"

namespace {

using pelorin::BaseKey;
using pelorin::PrivateKey;

// True when the type can be written to a stream. The assertion below makes the build fail as soon
// as somebody gives PrivateKey such an operator.
template <class T>
concept Streamable = requires(std::ostream& stream, const T& value) {
    stream << value;
};
static_assert(!Streamable<PrivateKey>, "a private key has no text form");

std::string hexOf(const pelorin::KeyBytes& bytes) {
    return platform::hexEncode(bytes, platform::HexCase::lower);
}

pelorin::KeyBytes bytesOfHex(const std::string& hex) {
    const auto decoded = platform::hexDecode(hex);
    EXPECT_TRUE(decoded && decoded->size() == pelorin::KeyBytes{}.size()) << hex;
    pelorin::KeyBytes bytes{};
    // The size is checked again because EXPECT_TRUE does not leave the function, and copying a
    // longer result would run past the array.
    if (decoded && decoded->size() == bytes.size())
        std::copy(decoded->begin(), decoded->end(), bytes.begin());
    return bytes;
}

PrivateKey generated() {
    auto key = PrivateKey::generate();
    if (!key) ADD_FAILURE() << key.error().description();
    // ADD_FAILURE records the failure and carries on; value_or() then returns a key where value()
    // would throw.
    return key.value_or(PrivateKey(BaseKey(pelorin::KeyBytes{})));
}

BaseKey publicKeyOf(const PrivateKey& key) {
    auto publicKey = key.publicKey();
    if (!publicKey) ADD_FAILURE() << publicKey.error().description();
    return publicKey.value_or(BaseKey(pelorin::KeyBytes{}));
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
        // These published keys are not clamped: 0x77 and 0x5d both have some of their low three
        // bits set. X25519 clamps while deriving, so the expected public keys still come out.
        PrivateKey key{BaseKey(bytesOfHex(pair.privateKey))};
        EXPECT_EQ(hexOf(publicKeyOf(key).bytes()), pair.publicKey);
    }
}

TEST(Pelorin, GeneratedKeysAreClampedAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        PrivateKey key = generated();
        const auto& bytes = key.bytes();
        ASSERT_EQ(bytes[0] & 7, 0);
        ASSERT_EQ(bytes[31] & 128, 0);
        ASSERT_EQ(bytes[31] & 64, 64);
        seen.insert(key.base64Key());
    }
    // The set drops duplicates, so 1000 entries mean that no key came twice.
    EXPECT_EQ(seen.size(), 1000u);
}

// A random source that always fails, installed for one test through OpenSSL's (deprecated but
// still honoured) method hook, the one way to make RAND_bytes fail on demand.
class FailingRandomSource {
public:
    // The current method is saved in the initialiser, before the body replaces it; the destructor
    // needs it to put things back.
    FailingRandomSource() : previous_(RAND_get_rand_method()) { RAND_set_rand_method(&kFailing); }
    ~FailingRandomSource() { RAND_set_rand_method(previous_); }

private:
    // OpenSSL takes 1 as success, so 0 reports that no bytes were made.
    static int fail(unsigned char*, int) { return 0; }
    static int status() { return 0; }
    // Only the slots for random bytes, pseudo-random bytes and status are filled; those for
    // seeding, cleaning up and adding entropy stay null.
    static constexpr RAND_METHOD kFailing{nullptr, &fail, nullptr, nullptr, &fail, &status};
    const RAND_METHOD* previous_;
};

TEST(Pelorin, AFailingRandomSourceIsAnErrorNotAnException) {
    // PrivateKey has no default constructor, so the result starts out as an error. Its empty
    // domain differs from the one expected below, so it cannot pass for the error of generate().
    std::expected<PrivateKey, platform::Error> key = std::unexpected(platform::Error("", 0, ""));
    {
        // The inner scope ends the replacement before the checks, as the last one needs the usual
        // source.
        FailingRandomSource failing;
        EXPECT_NO_THROW(key = PrivateKey::generate());
    }
    ASSERT_FALSE(key.has_value());
    EXPECT_TRUE(key.error().is(pelorin::kKeyErrorDomain,
                               static_cast<std::int64_t>(pelorin::KeyErrorCode::randomSourceFailed)))
        << key.error().domain() << " " << key.error().code();
    // The usual source is back.
    EXPECT_TRUE(PrivateKey::generate().has_value());
}

TEST(Pelorin, Base64RoundTripsThroughBothKeyKinds) {
    PrivateKey key = generated();
    auto parsed = BaseKey::fromBase64(key.base64Key());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->bytes(), key.bytes());
    // Deriving from the parsed key as well shows that the text carries the whole private key.
    EXPECT_EQ(publicKeyOf(PrivateKey(*parsed)), publicKeyOf(key));
    std::string publicText = publicKeyOf(key).base64Key();
    // 32 bytes make ten groups of three, giving 40 characters, and two bytes left over, giving
    // three more and one "=".
    EXPECT_EQ(publicText.size(), 44u);
    EXPECT_EQ(BaseKey::fromBase64(publicText)->base64Key(), publicText);
}

TEST(Pelorin, FromBase64RefusesAllButCanonicalKeys) {
    // 32 bytes of 0x00..0x1f, canonically "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=".
    const std::string valid = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    ASSERT_TRUE(BaseKey::fromBase64(valid).has_value());
    // Length alone cannot sort these out: 31 and 33 bytes also take 44 characters. In the
    // non-canonical text "9" stands where "8" belongs; the two differ only in a spare bit that no
    // key byte uses, so both would decode to the same key.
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
