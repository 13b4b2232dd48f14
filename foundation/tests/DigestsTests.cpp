/*
 * Compares six hash functions with known digests, written as lower-case hex text. One test body
 * serves them all, because each row carries the function to call along with its two expected
 * results. A separate test covers input outside ASCII.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "bedrune/Digests.h"

namespace {

struct DigestCase {
    const char* name;
    // A plain function pointer, so a function fits a row only if it takes a string_view and
    // returns a string.
    std::string (*digest)(std::string_view);
    const char* ofEmpty;
    const char* ofAbc;
};

void PrintTo(const DigestCase& value, std::ostream* out) { *out << value.name; }

class DigestTest : public testing::TestWithParam<DigestCase> {};

// The published test vectors of each algorithm (RFC 1321, FIPS 180).
TEST_P(DigestTest, MatchesTheKnownVectors) {
    // The digest is a std::string, so this compares the characters and not the pointers.
    EXPECT_EQ(GetParam().digest(""), GetParam().ofEmpty);
    EXPECT_EQ(GetParam().digest("abc"), GetParam().ofAbc);
}

// Four bits make one hex character, so sha256 gives 64 and sha512 gives 128. The longer digests
// are split into neighbouring literals that the compiler joins; the places of the breaks mean
// nothing, and a comma between two parts would turn them into separate fields.
INSTANTIATE_TEST_SUITE_P(
    Algorithms, DigestTest,
    testing::Values(DigestCase{"md5", bedrune::md5String, "d41d8cd98f00b204e9800998ecf8427e",
                               "900150983cd24fb0d6963f7d28e17f72"},
                    DigestCase{"sha1", bedrune::sha1String, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
                               "a9993e364706816aba3e25717850c26c9cd0d89d"},
                    DigestCase{"sha224", bedrune::sha224String,
                               "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
                               "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
                    DigestCase{"sha256", bedrune::sha256String,
                               "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                    DigestCase{"sha384", bedrune::sha384String,
                               "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f6"
                               "5fbd51ad2f14898b95b",
                               "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7c"
                               "c2358baeca134c825a7"},
                    DigestCase{"sha512", bedrune::sha512String,
                               "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f"
                               "2b0ff8318d2877eec2f63b9"
                               "31bd47417a81a538327af927da3e",
                               "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc"
                               "1a836ba3c23a3feebbd45"
                               "4d4423643ce80e2a9ac94fa54ca49f"}),
    [](const testing::TestParamInfo<DigestCase>& info) { return std::string(info.param.name); });

// The input is the two bytes that encode é in UTF-8. They must reach the hash unchanged: the same
// letter as one Latin-1 byte, or as e with a combining accent, would give another digest.
TEST(DigestBytesTest, HashesTheUtf8BytesAsTheyAre) {
    EXPECT_EQ(bedrune::sha256String("\xC3\xA9"),
              "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c");
}

}  // namespace
