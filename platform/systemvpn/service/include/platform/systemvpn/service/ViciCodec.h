#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/Error.h"
#include "platform/systemvpn/service/ViciMessage.h"

namespace platform::systemvpn {

// The byte layout of charon's control interface (VICI). A segment is a 32-bit big-endian length
// and that many bytes; its first byte is the packet type, named packets then carry an 8-bit name
// length and the name, and the rest is the message: elements of an 8-bit type, an 8-bit-length
// name (sections, key-values, lists) and a 16-bit big-endian-length value (key-values, list items).
enum class ViciPacketType : std::uint8_t {
    commandRequest = 0,
    commandResponse = 1,
    commandUnknown = 2,
    eventRegister = 3,
    eventUnregister = 4,
    eventConfirm = 5,
    eventUnknown = 6,
    event = 7,
};

struct ViciPacket {
    ViciPacketType type = ViciPacketType::commandRequest;
    std::string name{};     // named types only: requests, registrations, events
    ViciMessage message{};  // empty for registrations and their answers

    friend bool operator==(const ViciPacket&, const ViciPacket&) = default;
};

// The largest segment charon sends or takes, not counting the length field.
inline constexpr std::uint32_t kViciMaxSegmentLength = 512 * 1024;
// How deep sections may nest in a message we read; charon's own messages stay far below.
inline constexpr std::size_t kViciMaxDepth = 32;

inline constexpr std::string_view kViciErrorDomain = "ViciErrorDomain";
enum class ViciErrorCode : std::int64_t {
    malformed = 1,       // bytes that break the layout
    oversized = 2,       // a segment, name or value over its length field's reach or the limit
    unknownCommand = 3,  // charon has no such command
    unknownEvent = 4,    // charon has no such event
    failed = 5,          // the command ran and said "success = no"
    unexpected = 6,      // a packet type that does not answer what was sent
    closed = 7,          // the socket failed or ended
};
Error viciError(ViciErrorCode code, std::string description);

// The whole segment, length field first. Fails when a name, a value or the segment outgrows its
// length field or the segment limit.
std::expected<std::vector<std::uint8_t>, Error> encodeVici(const ViciPacket& packet);

// The length a segment's first four bytes announce; anything over the limit is refused here, so
// that a reader never allocates for it.
std::expected<std::uint32_t, Error> viciSegmentLength(std::span<const std::uint8_t, 4> header);

// A segment's bytes after the length field.
std::expected<ViciPacket, Error> decodeViciPacket(std::span<const std::uint8_t> body);

// A whole segment, length field first: the length is checked before anything else and must
// match the bytes given exactly.
std::expected<ViciPacket, Error> decodeViciSegment(std::span<const std::uint8_t> segment);

// The answer to a command: the response's message, or an error for an unknown command, a
// packet of another type, or "success = no" (carrying charon's errmsg). Commands that report no
// "success" key succeed with their message.
std::expected<ViciMessage, Error> viciCommandResult(const ViciPacket& reply);

// The answer to an event registration or deregistration.
std::expected<void, Error> viciRegistrationResult(const ViciPacket& reply, std::string_view event);

}  // namespace platform::systemvpn
