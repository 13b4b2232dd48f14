#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::detail {

enum class IcmpFamily { v4, v6 };

// The default payload: 56 bytes, as the ping tools send.
inline constexpr std::size_t kEchoPayloadSize = 56;

// The Internet checksum (RFC 1071) of the bytes; 0 over a packet whose checksum is right.
std::uint16_t internetChecksum(std::span<const std::uint8_t> bytes);

// An echo request with the default payload. The IPv4 one carries its checksum; the kernel
// fills in the ICMPv6 checksum, which covers the addresses.
std::vector<std::uint8_t> echoRequest(IcmpFamily family, std::uint16_t identifier, std::uint16_t sequenceNumber);

struct EchoReply {
    std::uint16_t identifier = 0;
    std::uint16_t sequenceNumber = 0;
    std::vector<std::uint8_t> packet;  // the ICMP message, without an IP header
};

// The echo reply in a received datagram, or none when it holds something else or is damaged.
// A raw IPv4 socket delivers the IP header in front (`withIPHeader`).
std::optional<EchoReply> parseEchoReply(IcmpFamily family, std::span<const std::uint8_t> datagram, bool withIPHeader);

}  // namespace platform::detail
