/*
 * Checks the VICI codec against bytes written out by hand, without a socket or a daemon.
 * Well-formed packets are encoded and decoded against the same expected bytes, so a mistake made
 * alike in both directions still shows. Further tables feed the decoder broken segments, give the
 * encoder fields too long for their length prefixes, and turn reply packets into results or
 * errors. Each table is run by one loop, which names the case in its failure output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/systemvpn/service/ViciCodec.h"

namespace {

using platform::systemvpn::ViciErrorCode;
using platform::systemvpn::ViciMessage;
using platform::systemvpn::ViciPacket;
using platform::systemvpn::ViciPacketType;
using Bytes = std::vector<std::uint8_t>;

// The body with its big-endian length in front.
Bytes segment(const Bytes& body) {
    const auto n = body.size();
    Bytes bytes{std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::int64_t code(ViciErrorCode value) { return static_cast<std::int64_t>(value); }

// After the length, a packet starts with its type byte; requests, registrations and events then
// carry a one-byte name length and the name, while a response goes straight to its elements.
// Inside, 3 is a key-value, 1 and 2 open and close a section, 4 and 6 open and close a list, and 5
// is a list item. Names have one-byte lengths, values and items two-byte ones. The empty list thus
// takes seven body bytes: 7, 1, 'e', 4, 1, 'l', 6.
TEST(ViciCodecTest, PacketsEncodeToTheirBytesAndDecodeBack) {
    // Elements are expected in the order they were added, not sorted: version and vips come before
    // local, and sub-section before list1.
    const struct {
        const char* name;
        ViciPacket packet;
        Bytes bytes;
    } cases[] = {
        {.name = "command without a body",
         .packet = {.type = ViciPacketType::commandRequest, .name = "version"},
         .bytes = segment({0, 7, 'v', 'e', 'r', 's', 'i', 'o', 'n'})},
        {.name = "event registration",
         .packet = {.type = ViciPacketType::eventRegister, .name = "ike-updown"},
         .bytes = segment({3, 10, 'i', 'k', 'e', '-', 'u', 'p', 'd', 'o', 'w', 'n'})},
        {.name = "the layout's own example, as a response",
         .packet = {.type = ViciPacketType::commandResponse,
                    .message = ViciMessage().set("key1", "value1").setSection(
                        "section1", ViciMessage()
                                        .setSection("sub-section", ViciMessage().set("key2", "value2"))
                                        .setList("list1", {"item1", "item2"}))},
         .bytes = segment({1,                                                                   // response
                           3, 4, 'k', 'e', 'y', '1', 0, 6, 'v', 'a', 'l', 'u', 'e', '1',          // key1 = value1
                           1, 8, 's', 'e', 'c', 't', 'i', 'o', 'n', '1',                          // section1 {
                           1, 11, 's', 'u', 'b', '-', 's', 'e', 'c', 't', 'i', 'o', 'n',           // sub-section {
                           3, 4, 'k', 'e', 'y', '2', 0, 6, 'v', 'a', 'l', 'u', 'e', '2',          // key2 = value2
                           2,                                                                   // }
                           4, 5, 'l', 'i', 's', 't', '1',                                       // list1 [
                           5, 0, 5, 'i', 't', 'e', 'm', '1', 5, 0, 5, 'i', 't', 'e', 'm', '2',  // item1, item2
                           6,                                                                   // ]
                           2})},                                                                // }
        {.name = "load-conn with nested sections, key-values, a list and an empty value",
         .packet = {.type = ViciPacketType::commandRequest,
                    .name = "load-conn",
                    .message = ViciMessage().setSection(
                        "t0", ViciMessage()
                                  .set("version", "2")
                                  .setList("vips", {"0.0.0.0"})
                                  .setSection("local", ViciMessage().set("auth", "eap").set("id", "")))},
         .bytes = segment({0, 9, 'l', 'o', 'a', 'd', '-', 'c', 'o', 'n', 'n',            // request "load-conn"
                           1, 2, 't', '0',                                                 // t0 {
                           3, 7, 'v', 'e', 'r', 's', 'i', 'o', 'n', 0, 1, '2',             // version = 2
                           4, 4, 'v', 'i', 'p', 's', 5, 0, 7, '0', '.', '0', '.', '0', '.', '0', 6,  // vips [0.0.0.0]
                           1, 5, 'l', 'o', 'c', 'a', 'l',                                  // local {
                           3, 4, 'a', 'u', 't', 'h', 0, 3, 'e', 'a', 'p',                  // auth = eap
                           3, 2, 'i', 'd', 0, 0,                                           // id = ""
                           2, 2})},                                                        // } }
        {.name = "an empty list",
         .packet = {.type = ViciPacketType::event, .name = "e", .message = ViciMessage().setList("l", {})},
         .bytes = segment({7, 1, 'e', 4, 1, 'l', 6})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoded = platform::systemvpn::encodeVici(c.packet);
        // A failed ASSERT leaves the whole test, so the value is not read from a result that holds
        // an error; the cases after it do not run either.
        ASSERT_TRUE(encoded.has_value()) << encoded.error().description();
        EXPECT_EQ(*encoded, c.bytes);
        const auto decoded = platform::systemvpn::decodeViciSegment(c.bytes);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().description();
        EXPECT_EQ(*decoded, c.packet);
    }
}

TEST(ViciCodecTest, MalformedAndOversizedInputIsRefused) {
    // Starts as a response packet and opens one section more than kViciMaxDepth, since the loops
    // include the limit itself. The same number of end bytes follows, so the sections balance and
    // the depth is the only thing to refuse.
    Bytes deep{1};
    for (std::size_t i = 0; i <= platform::systemvpn::kViciMaxDepth; ++i) deep.insert(deep.end(), {1, 1, 's'});
    for (std::size_t i = 0; i <= platform::systemvpn::kViciMaxDepth; ++i) deep.push_back(2);
    // The first length is 0x00080001, or 524289, one byte over 512 KiB. The truncated segment
    // announces nine bytes and brings five. Most later cases go through segment(), which makes the
    // outer length right, so the refusal must come from the contents: a value announcing nine
    // bytes with one left, or a name announcing 200.
    const struct {
        const char* name;
        Bytes bytes;
        ViciErrorCode code;
    } cases[] = {
        // Only the length field is there: the refusal comes before any body is read or allocated.
        {.name = "a segment over 512 KiB", .bytes = {0x00, 0x08, 0x00, 0x01}, .code = ViciErrorCode::oversized},
        {.name = "a huge length", .bytes = {0xff, 0xff, 0xff, 0xff}, .code = ViciErrorCode::oversized},
        {.name = "a truncated segment", .bytes = {0, 0, 0, 9, 0, 7, 'v', 'e', 'r'}, .code = ViciErrorCode::malformed},
        {.name = "an empty segment", .bytes = {0, 0, 0, 0}, .code = ViciErrorCode::malformed},
        {.name = "a value past the end", .bytes = segment({1, 3, 1, 'k', 0, 9, 'v'}), .code = ViciErrorCode::malformed},
        {.name = "a name past the end", .bytes = segment({1, 1, 200, 'n'}), .code = ViciErrorCode::malformed},
        {.name = "an unknown packet type", .bytes = segment({8}), .code = ViciErrorCode::malformed},
        {.name = "an unknown element type", .bytes = segment({1, 9}), .code = ViciErrorCode::malformed},
        {.name = "a section end without a start", .bytes = segment({1, 2}), .code = ViciErrorCode::malformed},
        {.name = "a list item outside a list", .bytes = segment({1, 5, 0, 1, 'x'}), .code = ViciErrorCode::malformed},
        {.name = "a list end without a start", .bytes = segment({1, 6}), .code = ViciErrorCode::malformed},
        {.name = "an unclosed section", .bytes = segment({1, 1, 1, 's', 3, 1, 'k', 0, 1, 'v'}), .code = ViciErrorCode::malformed},
        {.name = "an unclosed list", .bytes = segment({1, 4, 1, 'l', 5, 0, 1, 'x'}), .code = ViciErrorCode::malformed},
        {.name = "a key-value inside a list", .bytes = segment({1, 4, 1, 'l', 3, 1, 'k', 0, 1, 'v', 6}), .code = ViciErrorCode::malformed},
        {.name = "sections nested too deep", .bytes = segment(deep), .code = ViciErrorCode::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = platform::systemvpn::decodeViciSegment(c.bytes);
        // Must be fatal, because the lines below read the error, which exists only if decoding
        // failed.
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().domain(), platform::systemvpn::kViciErrorDomain);
        EXPECT_EQ(decoded.error().code(), code(c.code)) << decoded.error().description();
    }
}

// Encoding has to refuse a length that does not fit its field rather than cut it down: 256 stored
// in one byte would read back as 0, and so would 65536 in two.
TEST(ViciCodecTest, WhatOutgrowsItsLengthFieldIsNotEncoded) {
    ViciMessage big;
    // Nine values of 60,000 bytes make 540,000, over the 524,288 of a full segment, while each
    // value is still below the two-byte limit of 65,535. Only the total can be the cause of the
    // refusal.
    for (int i = 0; i < 9; ++i) big.set("k" + std::to_string(i), std::string(60'000, 'x'));
    // The name and key are one byte past the 255 that a one-byte length can hold; the value and
    // the list item are one past 65,535.
    const struct {
        const char* name;
        ViciPacket packet;
    } cases[] = {
        {.name = "a packet name of 256 bytes", .packet = {.name = std::string(256, 'n')}},
        {.name = "a key of 256 bytes", .packet = {.name = "c", .message = ViciMessage().set(std::string(256, 'k'), "v")}},
        {.name = "a value of 65536 bytes", .packet = {.name = "c", .message = ViciMessage().set("k", std::string(65536, 'v'))}},
        {.name = "a list item of 65536 bytes", .packet = {.name = "c", .message = ViciMessage().setList("l", {std::string(65536, 'v')})}},
        {.name = "a segment over 512 KiB", .packet = {.name = "c", .message = big}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoded = platform::systemvpn::encodeVici(c.packet);
        ASSERT_FALSE(encoded.has_value());
        EXPECT_EQ(encoded.error().code(), code(ViciErrorCode::oversized));
    }
}

// A command fails only on a reply that says so: a response with no success key still counts as a
// success, since not each command reports one. Replies of another type are told apart as an
// unknown command or an unexpected packet.
TEST(ViciCodecTest, RepliesBecomeResultsOrErrors) {
    const auto failed = ViciMessage().set("success", "no").set("errmsg", "unable to add connection");
    const auto succeeded = ViciMessage().set("success", "yes");
    // An empty code means the case should succeed. An empty description means the error text is
    // not compared.
    const struct {
        const char* name;
        ViciPacket reply;
        std::optional<ViciErrorCode> code{};
        std::string description{};
    } cases[] = {
        {.name = "success", .reply = {.type = ViciPacketType::commandResponse, .message = succeeded}},
        {.name = "no success key", .reply = {.type = ViciPacketType::commandResponse, .message = ViciMessage().set("daemon", "charon")}},
        {.name = "success = no carries errmsg",
         .reply = {.type = ViciPacketType::commandResponse, .message = failed},
         .code = ViciErrorCode::failed,
         .description = "unable to add connection"},
        {.name = "unknown command", .reply = {.type = ViciPacketType::commandUnknown}, .code = ViciErrorCode::unknownCommand},
        {.name = "an event is no answer", .reply = {.type = ViciPacketType::event, .name = "log"}, .code = ViciErrorCode::unexpected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = platform::systemvpn::viciCommandResult(c.reply);
        if (!c.code) {
            ASSERT_TRUE(result.has_value());
            // The caller gets the whole message back, the success key included.
            EXPECT_EQ(*result, c.reply.message);
            // A successful result holds no error, so the checks below must be skipped.
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code(), code(*c.code));
        if (!c.description.empty()) {
            EXPECT_EQ(result.error().description(), c.description);
        }
    }

    // Registering for an event has its own pair of answers, confirm and unknown. Any other type,
    // here a command response, is unexpected even though it would be a good answer to a command.
    EXPECT_TRUE(platform::systemvpn::viciRegistrationResult({.type = ViciPacketType::eventConfirm}, "ike-updown"));
    const auto unknown = platform::systemvpn::viciRegistrationResult({.type = ViciPacketType::eventUnknown}, "nope");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().code(), code(ViciErrorCode::unknownEvent));
    const auto other = platform::systemvpn::viciRegistrationResult({.type = ViciPacketType::commandResponse}, "x");
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().code(), code(ViciErrorCode::unexpected));
}

}  // namespace
