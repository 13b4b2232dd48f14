/*
 * Checks the frame format from both sides: what encodeFrame writes and what XPCFrameReader
 * accepts. A frame is a four-byte big-endian length followed by a JSON body. Small helpers build
 * good and damaged byte streams, and readAll feeds them to a reader in pieces of a chosen size and
 * sums up the result in an Outcome. The tables of cases then compare that outcome with the
 * expected one, so most new cases need just another row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xpc/XPCFrame.h"

namespace {

using platform::XPCFrameReader;
using platform::XPCMessage;

// Writes `length` as given, without comparing it with the body, so that a test can announce more
// than it sends. For example, 1,048,577 becomes the bytes 00 10 00 01.
std::vector<std::uint8_t> rawFrame(std::uint32_t length, const std::string& body) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                    static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::vector<std::uint8_t> textFrame(const std::string& body) {
    return rawFrame(static_cast<std::uint32_t>(body.size()), body);
}

// What a reader made of a stream. Messages decoded before a failure are kept, and `endedInside`
// stays false after a failure because the end is then not examined.
struct Outcome {
    std::vector<XPCMessage> messages;
    bool failed = false;
    bool endedInside = false;
};

// Feeds the stream in pieces of `step` bytes, draining after each, then ends it.
Outcome readAll(const std::vector<std::uint8_t>& stream, std::size_t step) {
    XPCFrameReader reader;
    Outcome outcome;
    for (std::size_t at = 0; at < stream.size() && !outcome.failed; at += step) {
        // The last piece may be shorter: ten bytes with a step of 7 are fed as 7 and 3.
        const auto size = std::min(step, stream.size() - at);
        reader.feed(std::span(stream.data() + at, size));
        for (;;) {
            // The result has two layers: no outer value means that the stream is broken, an empty
            // inner one that more bytes are needed. One piece may complete several frames, hence
            // the loop.
            auto next = reader.next();
            if (!next) {
                outcome.failed = true;
                break;
            }
            if (!*next) break;
            outcome.messages.push_back(std::move(**next));
        }
    }
    // finish() reports an error when bytes of an incomplete length or body are left over.
    if (!outcome.failed) outcome.endedInside = !reader.finish().has_value();
    return outcome;
}

std::vector<std::uint8_t> callFrame() {
    return *platform::encodeFrame(
        XPCMessage::call(17, "enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:",
                         nlohmann::ordered_json::array({nlohmann::ordered_json::array({"203.0.113.7", "vpn1.example.net"}),
                                                        false, true})));
}

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `missing` must not exceed the frame's size, or the unsigned subtraction wraps. Cutting 3 bytes
// leaves the header intact, so it announces 3 bytes more than follow.
std::vector<std::uint8_t> cutShort(std::vector<std::uint8_t> frame, std::size_t missing) {
    frame.resize(frame.size() - missing);
    return frame;
}

// Trailing spaces are legal JSON whitespace, so the object stays valid at the requested size. That
// size must be at least the 42 characters of the object itself, or the subtraction wraps.
std::string paddedObject(std::size_t size) {
    std::string body = R"({"v":1,"kind":"reply","id":1,"value":null})";
    body.append(size - body.size(), ' ');
    return body;
}

TEST(XPCFrame, CallEncodesAsDocumented) {
    const auto frame = callFrame();
    const std::string body(frame.begin() + 4, frame.end());
    EXPECT_EQ(body,
              R"({"v":1,"kind":"call","id":17,"sel":"enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:",)"
              R"("args":[["203.0.113.7","vpn1.example.net"],false,true]})");
    // Only the low byte of the length is compared, which works because this body is 147 bytes;
    // from 256 on the other length bytes would matter.
    EXPECT_EQ(frame[3], body.size());
}

TEST(XPCFrame, OnlyValidFramesDecodeAndEveryOtherClosesTheStream) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        std::size_t step;
        std::size_t messages;
        bool failed;
        bool endedInside;
    };
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte. The rest has the
    // form of a callback, which leaves the encoding as the reason for refusal.
    const std::string invalidUtf8 = std::string(R"({"v":1,"kind":"callback","sel":"generalLog:","args":[")") + "\xC3\x28" + "\"]}";
    // The limit is tested on both sides: a body of 1,048,576 bytes passes, a length one higher
    // fails. With its header the largest frame is 1,048,580 bytes, so steps of 65,536 deliver it
    // in 17 pieces.
    const Case cases[] = {
        {.name = "one-byte reads", .stream = callFrame(), .step = 1, .messages = 1, .failed = false, .endedInside = false},
        {.name = "two frames in one read", .stream = concat(callFrame(), callFrame()), .step = 4096, .messages = 2,
         .failed = false, .endedInside = false},
        {.name = "length zero", .stream = rawFrame(0, ""), .step = 4096, .messages = 0, .failed = true,
         .endedInside = false},
        {.name = "largest length", .stream = textFrame(paddedObject(1'048'576)), .step = 65536, .messages = 1,
         .failed = false, .endedInside = false},
        // Refused from the length alone: the body is never sent, nothing is allocated for it.
        {.name = "one past the largest length", .stream = rawFrame(1'048'577, ""), .step = 4096, .messages = 0,
         .failed = true, .endedInside = false},
        {.name = "end inside a frame", .stream = cutShort(callFrame(), 3),
         .step = 4096, .messages = 0, .failed = false, .endedInside = true},
        {.name = "end inside a length", .stream = {0, 0}, .step = 1, .messages = 0, .failed = false, .endedInside = true},
        {.name = "invalid UTF-8", .stream = textFrame(invalidUtf8), .step = 4096, .messages = 0, .failed = true,
         .endedInside = false},
        {.name = "a JSON array", .stream = textFrame("[1,2]"), .step = 4096, .messages = 0, .failed = true,
         .endedInside = false},
        {.name = "version 2", .stream = textFrame(R"({"v":2,"kind":"reply","id":1,"value":true})"), .step = 4096,
         .messages = 0, .failed = true, .endedInside = false},
        {.name = "a call without an id", .stream = textFrame(R"({"v":1,"kind":"call","sel":"getVersion:","args":[]})"),
         .step = 4096, .messages = 0, .failed = true, .endedInside = false},
        {.name = "a negative id", .stream = textFrame(R"({"v":1,"kind":"reply","id":-1,"value":true})"), .step = 4096,
         .messages = 0, .failed = true, .endedInside = false},
        {.name = "an unknown kind", .stream = textFrame(R"({"v":1,"kind":"shout","id":1})"), .step = 4096,
         .messages = 0, .failed = true, .endedInside = false},
        {.name = "a valid frame then garbage", .stream = concat(callFrame(), textFrame("nope")), .step = 4096,
         .messages = 1, .failed = true, .endedInside = false},
    };
    for (const auto& row : cases) {
        // Names the row in a failure message; the checks below do not stop the loop, so the
        // remaining rows still run.
        SCOPED_TRACE(row.name);
        const auto outcome = readAll(row.stream, row.step);
        EXPECT_EQ(outcome.messages.size(), row.messages);
        EXPECT_EQ(outcome.failed, row.failed);
        EXPECT_EQ(outcome.endedInside, row.endedInside);
    }
}

TEST(XPCFrame, MessagesRoundTrip) {
    const XPCMessage messages[] = {
        XPCMessage::call(3, "getVersion:", nlohmann::ordered_json::array()),
        XPCMessage::reply(3, "17"),
        XPCMessage::error(4, "unknown selector"),
        XPCMessage::callback("handleOpenVPNEvent:withMessage:", nlohmann::ordered_json::array({"connected", nullptr})),
    };
    for (const auto& message : messages) {
        // Steps of 7 put the 4 length bytes and the first 3 body bytes into one piece, so the body
        // is split across reads.
        const auto outcome = readAll(*platform::encodeFrame(message), 7);
        ASSERT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(platform::toJSON(outcome.messages[0]), platform::toJSON(message));
    }
}

TEST(XPCFrame, TooLongMessageIsNotEncoded) {
    // The text alone already fills the largest body; its quotes and the other members push the
    // frame past the limit.
    EXPECT_FALSE(platform::encodeFrame(XPCMessage::reply(1, std::string(1'048'576, 'a'))).has_value());
}

}  // namespace
