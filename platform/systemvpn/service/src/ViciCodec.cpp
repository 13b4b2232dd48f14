/*
 * Turns a packet into the length-prefixed bytes of one segment and back, and judges whether a
 * reply means success. Encoding appends to a single Writer buffer and fills in the length last;
 * decoding runs a Reader forward over the bytes, checks the packet type, takes a name where the
 * type has one, and treats everything after it as the message. Both directions apply the same
 * depth and size limits. Failures come back as error values built by viciError, so a caller sees
 * either a complete result or none.
 */
#include "platform/systemvpn/service/ViciCodec.h"

#include <limits>
#include <optional>

namespace platform::systemvpn {

namespace {

// Tag byte in front of each element. Sections and lists carry no length of their own, only a start
// and an end tag, so a decoder has to track what is open.
enum Element : std::uint8_t {
    sectionStart = 1,
    sectionEnd = 2,
    keyValue = 3,
    listStart = 4,
    listItem = 5,
    listEnd = 6,
};

// Encoder and decoder both ask this one function whether a name follows the type byte. If they
// disagreed on a type, the name would be read as message elements or the reverse.
bool isNamed(ViciPacketType type) {
    return type == ViciPacketType::commandRequest || type == ViciPacketType::eventRegister ||
           type == ViciPacketType::eventUnregister || type == ViciPacketType::event;
}

// Collects the output in one growing buffer. When a method returns false the buffer may already
// hold a half-written element, so the caller has to discard it.
class Writer {
public:
    bool name(std::string_view text) {
        // The length goes into a single byte, so 255 bytes is the longest name. A longer one is
        // refused, since the cast would silently cut its length.
        if (text.size() > std::numeric_limits<std::uint8_t>::max()) return false;
        bytes.push_back(static_cast<std::uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return true;
    }
    bool value(std::string_view text) {
        // Values have a two-byte length, high byte first, which allows up to 65535 bytes. A text
        // of 300 bytes starts with 1 and 44, because 1 * 256 + 44 is 300.
        if (text.size() > std::numeric_limits<std::uint16_t>::max()) return false;
        bytes.push_back(static_cast<std::uint8_t>(text.size() >> 8));
        bytes.push_back(static_cast<std::uint8_t>(text.size() & 0xff));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return true;
    }
    // Writes the entries in their stored order and calls itself for nested sections, with the root
    // at depth 0. An entry "a" with the value "b" becomes six bytes: 3, 1, 'a', 0, 1, 'b'. The
    // root gets no start or end tag, so its end is simply the end of the segment.
    bool encode(const ViciMessage& message, std::size_t depth) {
        if (depth > kViciMaxDepth) return false;
        for (const auto& entry : message.entries()) {
            if (const auto* text = std::get_if<std::string>(&entry.content)) {
                bytes.push_back(keyValue);
                if (!name(entry.name) || !value(*text)) return false;
            } else if (const auto* items = std::get_if<ViciMessage::List>(&entry.content)) {
                bytes.push_back(listStart);
                if (!name(entry.name)) return false;
                for (const auto& item : *items) {
                    bytes.push_back(listItem);
                    if (!value(item)) return false;
                }
                bytes.push_back(listEnd);
            } else {
                bytes.push_back(sectionStart);
                if (!name(entry.name) || !encode(std::get<ViciMessage>(entry.content), depth + 1)) return false;
                bytes.push_back(sectionEnd);
            }
            // The 4 stands for the length field already at the front of the buffer, which does not
            // count towards the limit. Checking after each entry stops a huge message before all
            // of it is copied.
            if (bytes.size() > kViciMaxSegmentLength + 4) return false;
        }
        return true;
    }

    std::vector<std::uint8_t> bytes;
};

// Forward-only cursor over bytes it does not own, so the span must outlive the reader. The offset
// never passes the end: byte() advances only when a byte is left, and text() only after its length
// check.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool atEnd() const { return offset_ == bytes_.size(); }

    std::expected<std::uint8_t, Error> byte() {
        if (atEnd()) return std::unexpected(viciError(ViciErrorCode::malformed, "the message ends early"));
        return bytes_[offset_++];
    }
    std::expected<std::string, Error> text(std::size_t length) {
        // Comparing with the bytes that remain cannot wrap around, since the offset is at most the
        // size. The length comes from the input, so this has to precede the copy.
        if (bytes_.size() - offset_ < length) {
            return std::unexpected(viciError(ViciErrorCode::malformed, "a name or value runs past the segment"));
        }
        std::string result(reinterpret_cast<const char*>(bytes_.data() + offset_), length);
        offset_ += length;
        return result;
    }
    std::expected<std::string, Error> name() {
        const auto length = byte();
        if (!length) return std::unexpected(length.error());
        return text(*length);
    }
    std::expected<std::string, Error> value() {
        const auto high = byte();
        if (!high) return std::unexpected(high.error());
        const auto low = byte();
        if (!low) return std::unexpected(low.error());
        return text(static_cast<std::size_t>(*high) << 8 | *low);
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// Consumes the reader to its end and returns the root message. An explicit stack replaces
// recursion: a start tag pushes a section, an end tag moves it into its parent, and keys and
// finished lists go into the innermost open section.
std::expected<ViciMessage, Error> decodeMessage(Reader& reader) {
    // Open sections as a path from the root; built bottom-up when each closes, so no pointer
    // into a growing vector is kept.
    struct Open {
        std::string name;
        ViciMessage message;
    };
    // The first element is the root, which has no name and stays in place until the return. The
    // stack size is therefore one more than the number of open sections.
    std::vector<Open> open(1);
    // One optional is enough because lists cannot nest; it has a value exactly while a list is
    // open.
    std::optional<std::pair<std::string, ViciMessage::List>> list;
    const auto malformed = [](std::string text) { return std::unexpected(viciError(ViciErrorCode::malformed, std::move(text))); };

    while (!reader.atEnd()) {
        const auto type = reader.byte();
        if (!type) return std::unexpected(type.error());
        // Since only items and the end tag pass while a list is open, listStart can never
        // overwrite an unfinished list, and a section cannot close around one.
        if (list && *type != listItem && *type != listEnd) return malformed("a list holds something else than items");
        switch (*type) {
            case sectionStart: {
                // The stack size equals the depth the new section would get, so this matches the
                // depth test in Writer::encode: with the root alone the size is 1, and the new
                // section has depth 1.
                if (open.size() > kViciMaxDepth) return malformed("sections nest too deep");
                auto name = reader.name();
                if (!name) return std::unexpected(name.error());
                open.push_back({std::move(*name), {}});
                break;
            }
            case sectionEnd: {
                if (open.size() == 1) return malformed("a section ends that never started");
                // The section must be moved out and popped first, so that back() is then its
                // parent.
                auto closed = std::move(open.back());
                open.pop_back();
                open.back().message.setSection(std::move(closed.name), std::move(closed.message));
                break;
            }
            case keyValue: {
                auto name = reader.name();
                if (!name) return std::unexpected(name.error());
                auto value = reader.value();
                if (!value) return std::unexpected(value.error());
                open.back().message.set(std::move(*name), std::move(*value));
                break;
            }
            case listStart: {
                auto name = reader.name();
                if (!name) return std::unexpected(name.error());
                list.emplace(std::move(*name), ViciMessage::List{});
                break;
            }
            case listItem: {
                if (!list) return malformed("a list item outside a list");
                auto value = reader.value();
                if (!value) return std::unexpected(value.error());
                list->second.push_back(std::move(*value));
                break;
            }
            case listEnd: {
                if (!list) return malformed("a list ends that never started");
                open.back().message.setList(std::move(list->first), std::move(list->second));
                // Moving the contents out leaves the optional engaged. Without the reset, the next
                // ordinary element would be rejected as part of a list.
                list.reset();
                break;
            }
            default:
                return malformed("unknown element type " + std::to_string(*type));
        }
    }
    // Running out of bytes is a valid end only at root level. A message cut between two elements
    // is noticed here and not by the reader.
    if (list) return malformed("a list is never closed");
    if (open.size() != 1) return malformed("a section is never closed");
    // The explicit move is needed because a member of a vector element is not moved implicitly on
    // return; the message would be copied.
    return std::move(open.front().message);
}

}  // namespace

Error viciError(ViciErrorCode code, std::string description) {
    return Error(std::string(kViciErrorDomain), static_cast<std::int64_t>(code), std::move(description));
}

std::expected<std::vector<std::uint8_t>, Error> encodeVici(const ViciPacket& packet) {
    Writer writer;
    // Four zero bytes hold the place of the length, which is known only once the message is
    // written.
    writer.bytes = {0, 0, 0, 0, static_cast<std::uint8_t>(packet.type)};
    if (isNamed(packet.type) && !writer.name(packet.name)) {
        return std::unexpected(viciError(ViciErrorCode::oversized, "the packet name is too long"));
    }
    // The size is tested again after encode because a message without entries never reaches the
    // check inside its loop.
    if (!writer.encode(packet.message, 0) || writer.bytes.size() - 4 > kViciMaxSegmentLength) {
        return std::unexpected(viciError(ViciErrorCode::oversized, "the message does not fit a segment"));
    }
    const auto length = static_cast<std::uint32_t>(writer.bytes.size() - 4);
    // Shifts by 24, 16, 8 and 0 put the most significant byte first. A length of 300 is stored as
    // 0, 0, 1, 44; the four length bytes themselves are not counted.
    for (int i = 0; i < 4; ++i) writer.bytes[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    return std::move(writer.bytes);
}

// Checks the length before anyone relies on it: ViciSession::read allocates its buffer from the
// result. Zero is refused because even the smallest packet needs its type byte.
std::expected<std::uint32_t, Error> viciSegmentLength(std::span<const std::uint8_t, 4> header) {
    // The bytes are widened before the shift; as a plain int, a first byte of 128 or more would be
    // shifted into the sign bit.
    const std::uint32_t length = std::uint32_t{header[0]} << 24 | std::uint32_t{header[1]} << 16 |
                                 std::uint32_t{header[2]} << 8 | header[3];
    if (length > kViciMaxSegmentLength) {
        return std::unexpected(viciError(ViciErrorCode::oversized, "a segment of " + std::to_string(length) + " bytes"));
    }
    if (length == 0) return std::unexpected(viciError(ViciErrorCode::malformed, "an empty segment"));
    return length;
}

// Expects the body without the length field, and the span must end where the packet ends, since
// the message takes all remaining bytes.
std::expected<ViciPacket, Error> decodeViciPacket(std::span<const std::uint8_t> body) {
    Reader reader(body);
    const auto type = reader.byte();
    if (!type) return std::unexpected(type.error());
    // Must come before the cast, so that a foreign byte never becomes an enumeration value. The
    // bound relies on event having the largest value that is accepted.
    if (*type > static_cast<std::uint8_t>(ViciPacketType::event)) {
        return std::unexpected(viciError(ViciErrorCode::malformed, "unknown packet type " + std::to_string(*type)));
    }
    ViciPacket packet;
    packet.type = static_cast<ViciPacketType>(*type);
    if (isNamed(packet.type)) {
        auto name = reader.name();
        if (!name) return std::unexpected(name.error());
        packet.name = std::move(*name);
    }
    auto message = decodeMessage(reader);
    if (!message) return std::unexpected(message.error());
    packet.message = std::move(*message);
    return packet;
}

// For a buffer that holds a whole segment, length field included. The sizes must match exactly:
// with a length of 9, a buffer of 13 bytes passes, while 12 or 14 are malformed.
std::expected<ViciPacket, Error> decodeViciSegment(std::span<const std::uint8_t> segment) {
    if (segment.size() < 4) return std::unexpected(viciError(ViciErrorCode::malformed, "no length field"));
    const auto length = viciSegmentLength(segment.first<4>());
    if (!length) return std::unexpected(length.error());
    if (segment.size() - 4 != *length) {
        return std::unexpected(viciError(ViciErrorCode::malformed, "the segment is " + std::to_string(segment.size() - 4) +
                                                                       " bytes, not " + std::to_string(*length)));
    }
    return decodeViciPacket(segment.subspan(4));
}

// Events must be filtered out beforehand, as ViciSession::command does; one arriving here counts
// as an unexpected answer.
std::expected<ViciMessage, Error> viciCommandResult(const ViciPacket& reply) {
    switch (reply.type) {
        case ViciPacketType::commandResponse:
            break;
        case ViciPacketType::commandUnknown:
            return std::unexpected(viciError(ViciErrorCode::unknownCommand, "charon does not know the command"));
        default:
            return std::unexpected(viciError(ViciErrorCode::unexpected, "a packet of type " +
                                                                             std::to_string(static_cast<int>(reply.type)) +
                                                                             " answers a command"));
    }
    // A reply without a "success" entry counts as successful, since some replies only carry data.
    // If the entry exists, anything but exactly "yes" is a failure, described by "errmsg" when
    // present.
    const auto* success = reply.message.value("success");
    if (success && *success != "yes") {
        const auto* message = reply.message.value("errmsg");
        return std::unexpected(viciError(ViciErrorCode::failed, message ? *message : "the command failed"));
    }
    return reply.message;
}

// The event name serves only the error text; the decision rests on the packet type alone.
std::expected<void, Error> viciRegistrationResult(const ViciPacket& reply, std::string_view event) {
    if (reply.type == ViciPacketType::eventConfirm) return {};
    if (reply.type == ViciPacketType::eventUnknown) {
        return std::unexpected(viciError(ViciErrorCode::unknownEvent, "charon does not know the event " + std::string(event)));
    }
    return std::unexpected(viciError(ViciErrorCode::unexpected, "a packet of type " +
                                                                     std::to_string(static_cast<int>(reply.type)) +
                                                                     " answers a registration"));
}

}  // namespace platform::systemvpn
