/*
 * Builds ICMP echo requests and parses echo replies for IPv4 and IPv6, working on bytes alone and
 * opening no socket. Both directions share the 8-byte header: type, code, checksum at 2,
 * identifier at 4, sequence number at 6, all big-endian. The same checksum function fills in an
 * IPv4 request and verifies an IPv4 reply.
 */
#include "IcmpPacket.h"

namespace platform::detail {

namespace {

constexpr std::uint8_t kEchoRequestV4 = 8;
constexpr std::uint8_t kEchoReplyV4 = 0;
constexpr std::uint8_t kEchoRequestV6 = 128;
constexpr std::uint8_t kEchoReplyV6 = 129;
constexpr std::size_t kHeaderSize = 8;

// The caller makes sure that offset + 1 lies inside the bytes. The bytes 0x12 0x34 give 0x1234 on
// any host.
std::uint16_t readBigEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

void writeBigEndian16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value & 0xff);
}

}  // namespace

std::uint16_t internetChecksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    std::size_t index = 0;
    for (; index + 1 < bytes.size(); index += 2) {
        sum += readBigEndian16(bytes, index);
    }
    // An odd last byte counts as the high half of a word padded with zero: 0xab adds 0xab00.
    if (index < bytes.size()) {
        sum += static_cast<std::uint32_t>(bytes[index]) << 8;
    }
    // One fold may carry again: 0x1ffff becomes 0x10000, then 1.
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum & 0xffff);
}

std::vector<std::uint8_t> echoRequest(IcmpFamily family, std::uint16_t identifier, std::uint16_t sequenceNumber) {
    std::vector<std::uint8_t> packet(kHeaderSize + kEchoPayloadSize, 0);
    packet[0] = family == IcmpFamily::v4 ? kEchoRequestV4 : kEchoRequestV6;
    writeBigEndian16(packet, 4, identifier);
    writeBigEndian16(packet, 6, sequenceNumber);
    for (std::size_t index = 0; index < kEchoPayloadSize; ++index) {
        packet[kHeaderSize + index] = static_cast<std::uint8_t>(index);
    }
    if (family == IcmpFamily::v4) {
        // Has to come last, with the checksum field still zero, since the sum covers the whole
        // packet.
        writeBigEndian16(packet, 2, internetChecksum(packet));
    }
    return packet;
}

std::optional<EchoReply> parseEchoReply(IcmpFamily family, std::span<const std::uint8_t> datagram, bool withIPHeader) {
    std::span<const std::uint8_t> message = datagram;
    if (withIPHeader) {
        if (datagram.empty() || (datagram[0] >> 4) != 4) return std::nullopt;
        // The low four bits count 32-bit words: a first byte of 0x45 means version 4 and 5 * 4 =
        // 20 bytes of header.
        const std::size_t headerLength = static_cast<std::size_t>(datagram[0] & 0x0f) * 4;
        if (headerLength < 20 || headerLength > datagram.size()) return std::nullopt;
        message = datagram.subspan(headerLength);
    }
    // The size check comes first and covers the header reads below, up to offset 7.
    if (message.size() < kHeaderSize || message[1] != 0) return std::nullopt;
    if (family == IcmpFamily::v4) {
        // The kernel checks the checksums of ICMPv6 and of datagram sockets, not of raw IPv4.
        if (message[0] != kEchoReplyV4 || internetChecksum(message) != 0) return std::nullopt;
    } else if (message[0] != kEchoReplyV6) {
        return std::nullopt;
    }
    // The identifier is returned unchecked for the caller to compare, and the message is copied so
    // that it outlives the receive buffer.
    return EchoReply{.identifier = readBigEndian16(message, 4),
                     .sequenceNumber = readBigEndian16(message, 6),
                     .packet = std::vector<std::uint8_t>(message.begin(), message.end())};
}

}  // namespace platform::detail
