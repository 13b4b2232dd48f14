/*
 * Checks the building and parsing of echo packets on bytes in memory, without a socket. Requests
 * from echoRequest() are turned into replies, given an IPv4 header where a raw socket would
 * deliver one, and run through a table of datagrams that parseEchoReply() must take or refuse.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "IcmpPacket.h"

namespace platform::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A reply made from a request the way a peer makes it: type changed, checksum recomputed.
Bytes replyTo(Bytes request, IcmpFamily family) {
    request[0] = family == IcmpFamily::v4 ? 0 : 129;
    // The old checksum must be zeroed before the new one is summed, or it would be counted in. For
    // IPv6 the field stays zero: that checksum also covers the IP addresses, which are absent
    // here, and the parser is expected to take the packet regardless.
    request[2] = request[3] = 0;
    if (family == IcmpFamily::v4) {
        const std::uint16_t checksum = internetChecksum(request);
        request[2] = static_cast<std::uint8_t>(checksum >> 8);
        request[3] = static_cast<std::uint8_t>(checksum & 0xff);
    }
    return request;
}

Bytes withIPv4Header(const Bytes& message, std::size_t headerLength) {
    Bytes datagram(headerLength, 0);
    // The upper half is the IP version, the lower the header length in 32-bit words: 20 bytes give
    // 0x45, 24 give 0x46. The length must therefore be a multiple of four and at most 60.
    datagram[0] = static_cast<std::uint8_t>(0x40 | (headerLength / 4));
    datagram.insert(datagram.end(), message.begin(), message.end());
    return datagram;
}

TEST(IcmpPacket, RequestCarriesIdentifierSequenceAndAChecksumThatAddsUp) {
    const Bytes request = echoRequest(IcmpFamily::v4, 0xBEEF, 0x0102);
    ASSERT_EQ(request.size(), 8 + kEchoPayloadSize);
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(request[4], 0xBE);
    EXPECT_EQ(request[5], 0xEF);
    EXPECT_EQ(request[6], 0x01);
    EXPECT_EQ(request[7], 0x02);
    // A sum taken over a message that includes its own correct checksum comes out as 0.
    EXPECT_EQ(internetChecksum(request), 0);
    EXPECT_EQ(echoRequest(IcmpFamily::v6, 1, 2)[0], 128);
}

struct ParseCase {
    std::string name;
    IcmpFamily family;
    Bytes datagram;
    bool withIPHeader;
    std::optional<std::uint16_t> sequenceNumber;  // none: not taken as a reply
};

TEST(IcmpPacket, OnlyIntactEchoRepliesAreTaken) {
    const Bytes replyV4 = replyTo(echoRequest(IcmpFamily::v4, 7, 3), IcmpFamily::v4);
    const Bytes replyV6 = replyTo(echoRequest(IcmpFamily::v6, 7, 4), IcmpFamily::v6);
    Bytes damaged = replyV4;
    // Byte 20 lies in the payload, past the eight header bytes, and the checksum is left as it
    // was, so the two no longer agree.
    damaged[20] ^= 0xff;
    Bytes otherCode = replyTo(echoRequest(IcmpFamily::v4, 7, 3), IcmpFamily::v4);
    otherCode[1] = 1;
    // Two cases sit at length limits: seven bytes are one short of an ICMP header, and 0x4f claims
    // 15 words, or 60 bytes, of IP header in a datagram of four.
    const ParseCase cases[] = {
        {.name = "datagram IPv4", .family = IcmpFamily::v4, .datagram = replyV4, .withIPHeader = false, .sequenceNumber = 3},
        {.name = "raw IPv4 with a 20-byte header", .family = IcmpFamily::v4, .datagram = withIPv4Header(replyV4, 20), .withIPHeader = true, .sequenceNumber = 3},
        {.name = "raw IPv4 with options", .family = IcmpFamily::v4, .datagram = withIPv4Header(replyV4, 24), .withIPHeader = true, .sequenceNumber = 3},
        {.name = "ICMPv6", .family = IcmpFamily::v6, .datagram = replyV6, .withIPHeader = false, .sequenceNumber = 4},
        {.name = "a request, not a reply", .family = IcmpFamily::v4, .datagram = echoRequest(IcmpFamily::v4, 7, 3), .withIPHeader = false, .sequenceNumber = std::nullopt},
        {.name = "a damaged payload", .family = IcmpFamily::v4, .datagram = damaged, .withIPHeader = false, .sequenceNumber = std::nullopt},
        {.name = "another code", .family = IcmpFamily::v4, .datagram = otherCode, .withIPHeader = false, .sequenceNumber = std::nullopt},
        {.name = "shorter than a header", .family = IcmpFamily::v4, .datagram = Bytes(replyV4.begin(), replyV4.begin() + 7), .withIPHeader = false, .sequenceNumber = std::nullopt},
        {.name = "an IP header longer than the datagram", .family = IcmpFamily::v4, .datagram = Bytes{0x4f, 0, 0, 0}, .withIPHeader = true, .sequenceNumber = std::nullopt},
        {.name = "an IPv6 reply read as IPv4", .family = IcmpFamily::v4, .datagram = replyV6, .withIPHeader = false, .sequenceNumber = std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto reply = parseEchoReply(testCase.family, testCase.datagram, testCase.withIPHeader);
        ASSERT_EQ(reply.has_value(), testCase.sequenceNumber.has_value());
        if (reply) {
            EXPECT_EQ(reply->sequenceNumber, *testCase.sequenceNumber);
            EXPECT_EQ(reply->identifier, 7);
            // This holds for the raw cases too, so the packet must come back without its 20 or 24
            // bytes of IP header.
            EXPECT_EQ(reply->packet.size(), 8 + kEchoPayloadSize);
        }
    }
}

}  // namespace
}  // namespace platform::detail
