/*
 * Covers the two layers that encipher stored data. AES takes raw key, IV and bytes, and reports
 * each kind of bad input with its own error. Cipherer sits above it: it turns a value into JSON,
 * enciphers that under a passphrase and gives Base64 text, and decrypt goes back the same way to
 * the type asked for. Cipherer failures show as a missing value, and the fixture's scope collects
 * the log so that tests can check what was written there.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GorvathTestSupport.h"
#include "bedrune/Digests.h"
#include "gorvath/AES.h"
#include "gorvath/Cipherer.h"
#include "gorvath/Passphrases.h"
#include "platform/base/Base64.h"

namespace gorvath {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::size_t count, std::uint8_t value = 0x41) { return Bytes(count, value); }

TEST(AESTest, KeyAndIVLengthsAndCipherFailures) {
    struct Row {
        const char* name;
        std::size_t key;
        std::size_t iv;
        // Without a value no input is passed at all, which is an error, while 0 passes an empty
        // span, which is valid.
        std::optional<std::size_t> input;
        bool decrypt;
        std::optional<AES::AESError> error;
    };
    const Row rows[] = {
        {.name = "24-byte key", .key = 24, .iv = 16, .input = 16, .decrypt = false, .error = AES::AESError::wrongKey},
        {.name = "32-byte IV", .key = 16, .iv = 32, .input = 16, .decrypt = false, .error = AES::AESError::wrongIV},
        {.name = "wrong key reported before wrong IV", .key = 24, .iv = 32, .input = 16, .decrypt = false,
         .error = AES::AESError::wrongKey},
        {.name = "AES-256", .key = 32, .iv = 16, .input = 5, .decrypt = false, .error = std::nullopt},
        {.name = "17 bytes do not decipher", .key = 16, .iv = 16, .input = 17, .decrypt = true,
         .error = AES::AESError::cryptFailed},
        {.name = "no input", .key = 16, .iv = 16, .input = std::nullopt, .decrypt = false,
         .error = AES::AESError::emptyData},
        {.name = "empty input gains a block", .key = 16, .iv = 16, .input = 0, .decrypt = false, .error = std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto aes = AES::create(bytes(row.key), bytes(row.iv));
        if (!aes) {
            // The row's error is compared as an optional, so a row that expects success fails here
            // when create() refuses its lengths.
            EXPECT_EQ(aes.error(), row.error);
            continue;
        }
        // Keeps the bytes alive for the span below, which only points into them.
        const Bytes data = row.input ? bytes(*row.input) : Bytes{};
        const std::optional<std::span<const std::uint8_t>> input =
            row.input ? std::optional<std::span<const std::uint8_t>>(data) : std::nullopt;
        auto out = row.decrypt ? aes->decrypt(input) : aes->encrypt(input);
        if (row.error) {
            ASSERT_FALSE(out.has_value());
            EXPECT_EQ(out.error(), *row.error);
        } else {
            ASSERT_TRUE(out.has_value());
            // Padding adds 1 to 16 bytes: 5 bytes give 16 * (0 + 1) = 16, and so does empty input,
            // while 16 bytes would give 32.
            EXPECT_EQ(out->size(), 16 * (data.size() / 16 + 1));
            EXPECT_EQ(*aes->decrypt(*out), data);
        }
    }
}

TEST(AESTest, ErrorTravelsUnderItsQualifiedName) {
    const auto error = platform::Error::from(AES::AESError::cryptFailed);
    EXPECT_EQ(error.domain(), "Gorvath.AES.AESError");
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.description(), "cryptFailed");
}

class CiphererTest : public ::testing::Test {
protected:
    test::GorvathScope scope;
    Cipherer cipherer;
};

TEST_F(CiphererTest, StoredFormSizesAndDeterminism) {
    const auto empty = cipherer.encrypt(std::vector<std::string>{}, kKeyPassphrase);
    ASSERT_TRUE(empty.has_value());
    // The JSON [] is 2 bytes and pads to one block of 16. Base64 writes 16 bytes as six groups of
    // four characters, and the last group holds a single byte, hence 24 characters ending in two
    // equals signs.
    EXPECT_EQ(empty->size(), 24u);
    EXPECT_TRUE(empty->ends_with("=="));
    // ["abcdefghijklm"] is 16 bytes of JSON: a whole block of padding follows.
    const std::vector<std::string> sixteen{"abcdefghijkl"};
    // Twelve letters, two quotes and two brackets make the 16 bytes. The size expected below rests
    // on this, so the test stops here if the JSON form changes.
    ASSERT_EQ(platform::json::encodeString(sixteen)->size(), 16u);
    const auto text = cipherer.encrypt(sixteen, kKeyPassphrase);
    EXPECT_EQ(platform::base64Decode(*text)->size(), 32u);
    // The same list and passphrase must give the same text each time.
    EXPECT_EQ(cipherer.encrypt(sixteen, kKeyPassphrase), text);
    EXPECT_EQ(cipherer.decrypt<std::vector<std::string>>(*text, kKeyPassphrase), sixteen);
}

TEST_F(CiphererTest, LineBreaksAreRefusedAndTheBareTextAccepted) {
    const auto text = *cipherer.encrypt(std::vector<std::string>{"10.0.0.1"}, kKeyPassphrase);
    EXPECT_FALSE(cipherer.decrypt<std::vector<std::string>>(text + "\n", kKeyPassphrase).has_value());
    // Position 8 lies between two Base64 groups of four, so the break is the only thing wrong with
    // this text.
    EXPECT_FALSE(cipherer.decrypt<std::vector<std::string>>(text.substr(0, 8) + "\n" + text.substr(8), kKeyPassphrase)
                     .has_value());
    EXPECT_TRUE(cipherer.decrypt<std::vector<std::string>>(text, kKeyPassphrase).has_value());
    // Text refused for its line breaks leaves no log line, unlike the failures after decoding in
    // the test on the other passphrase.
    EXPECT_EQ(scope.log(), "");
}

TEST_F(CiphererTest, EmptyPassphraseGivesNoValueEitherWay) {
    EXPECT_FALSE(cipherer.encrypt(std::vector<std::string>{}, "").has_value());
    // Enciphered under a proper passphrase, so only the empty one can cause the refusal below.
    const auto text = *cipherer.encrypt(std::vector<std::string>{}, kKeyPassphrase);
    EXPECT_FALSE(cipherer.decrypt<std::vector<std::string>>(text, "").has_value());
}

TEST_F(CiphererTest, OtherPassphraseGivesNoValueAndOneLogLineWithoutSecrets) {
    const std::vector<std::string> domains{"secret-domain.example"};
    const auto text = *cipherer.encrypt(domains, kKeyPassphrase);
    EXPECT_FALSE(cipherer.decrypt<std::vector<std::string>>(text, kDNSGuardPassphrase).has_value());
    const std::string first = scope.log();
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1) << first;
    // Deciphered, but not of the type asked for.
    EXPECT_FALSE(cipherer.decrypt<std::vector<std::int64_t>>(text, kKeyPassphrase).has_value());
    const std::string log = scope.log();
    // The log keeps growing, so two lines mean one from the wrong passphrase and one from the
    // wrong type.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("[Cipherer]: "), std::string::npos) << log;
    // Besides whole passphrases and the domain, the list has the opening of the JSON, the stored
    // text and the first 16 characters of two digests of the passphrase, so that a message quoting
    // only a part is caught as well.
    for (const std::string& secret :
         {std::string(kKeyPassphrase), std::string(kDNSGuardPassphrase), std::string("secret-domain.example"), std::string("[\"secret"), text,
          bedrune::sha1String(kKeyPassphrase).substr(0, 16), bedrune::sha256String(kKeyPassphrase).substr(0, 16)}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace gorvath
