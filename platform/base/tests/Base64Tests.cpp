/*
 * Holds the Base64 functions to one text per byte sequence. One table is checked in both
 * directions, a second lists near misses that both the decoder and the length function must
 * refuse, and the last test covers decoding into a caller's buffer.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Base64.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The inputs cover every remainder of the length by three, zero bytes that must not be mistaken
// for padding, and both non-alphanumeric digits.
TEST(Base64, CanonicalTextsEncodeAndDecodeBothWays) {
    const struct {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{}, ""},
        {bytesOf("f"), "Zg=="},
        {bytesOf("fo"), "Zm8="},
        {bytesOf("foo"), "Zm9v"},
        {bytesOf("foobar"), "Zm9vYmFy"},
        {{0x00, 0x00, 0x00, 0x00}, "AAAAAA=="},
        {{0xfb, 0xff, 0xbf}, "+/+/"},
        {{0xff, 0xff}, "//8="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::base64Encode(c.bytes), c.text);
        EXPECT_EQ(platform::base64Decode(c.text), c.bytes) << c.text;
        EXPECT_EQ(platform::base64DecodedLength(c.text), c.bytes.size()) << c.text;
    }
}

TEST(Base64, EveryOtherFormOfTheSameBytesIsRefused) {
    // The NUL case passes its length explicitly, because a string built from the bare literal
    // would stop at the NUL and be refused for its length instead.
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"no padding", "Zg"},
        {"padding missing one", "Zm8"},
        {"too much padding", "Zg==="},
        {"padding alone", "===="},
        {"padding in the middle", "Zg==Zg=="},
        {"padding inside a group", "Z=g="},
        {"three padding characters", "Z==="},
        {"stray bits under two", "Zh=="},
        {"stray bits under one", "Zm9="},
        {"URL-safe alphabet", "-_-_"},
        {"a character outside the alphabet", "Zm9*"},
        {"a space", "Zm9v Zg=="},
        {"a trailing newline", "Zm9v\n"},
        {"a leading blank", " Zm9v"},
        {"a line break between groups", "Zm9v\r\nYmFy"},
        {"a NUL byte", std::string("Zm9\0", 4)},
        {"a byte above ASCII", "Zm9\xc3"},
    };
    for (const auto& c : refused) {
        // The name is printed on failure, since several of these texts contain characters that are
        // hard to see in a log.
        EXPECT_EQ(platform::base64Decode(c.text), std::nullopt) << c.name;
        EXPECT_EQ(platform::base64DecodedLength(c.text), std::nullopt) << c.name;
    }
}

TEST(Base64, DecodingIntoABufferWritesNothingUnlessTheLengthIsExact) {
    // The sevens are a marker: neither refused text may change them.
    std::array<std::uint8_t, 3> buffer{7, 7, 7};
    EXPECT_FALSE(platform::base64Decode("Zm8=", buffer));  // two bytes, not three
    // Its length fits the buffer, so only the bad last character can cause the refusal, after
    // three good digits.
    EXPECT_FALSE(platform::base64Decode("Zm9*", buffer));
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 3>{7, 7, 7}));
    EXPECT_TRUE(platform::base64Decode("Zm9v", buffer));
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 3>{'f', 'o', 'o'}));
}

}  // namespace
