/*
 * Turns messages into length-prefixed JSON frames and back. encodeFrame() writes a four-byte
 * big-endian length followed by the text. On the reading side, feed() appends raw bytes in
 * whatever pieces they arrive, and next() is then called until it yields an empty optional,
 * meaning more bytes are needed. The first bad frame sets failure_, after which feed() ignores
 * input and next() and finish() repeat that error.
 */
#include "platform/xpc/XPCFrame.h"

#include <algorithm>
#include <string>

#include "platform/json/Json.h"

namespace platform {

namespace {

constexpr std::size_t kLengthSize = 4;

Error frameError(std::string description) { return Error("platform.xpc.frame", 2, std::move(description)); }

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> encodeFrame(const XPCMessage& message) {
    auto text = json::serialize(toJSON(message));
    if (!text) return std::unexpected(std::move(text.error()));
    // Checked before the size is narrowed to 32 bits; the reader applies the same limit.
    if (text->size() > kMaxXPCFrameLength) return std::unexpected(frameError("Frame too long"));
    const auto length = static_cast<std::uint32_t>(text->size());
    std::vector<std::uint8_t> frame;
    frame.reserve(kLengthSize + text->size());
    // Highest byte first: a text of 300 bytes (0x12C) gets the header 00 00 01 2C.
    frame.push_back(static_cast<std::uint8_t>(length >> 24));
    frame.push_back(static_cast<std::uint8_t>(length >> 16));
    frame.push_back(static_cast<std::uint8_t>(length >> 8));
    frame.push_back(static_cast<std::uint8_t>(length));
    frame.insert(frame.end(), text->begin(), text->end());
    return frame;
}

void XPCFrameReader::feed(std::span<const std::uint8_t> bytes) {
    if (failure_) return;
    // Drop what was consumed before growing, so the buffer stays within one frame and a read.
    if (consumed_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
        consumed_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Keeps a copy of the error for later calls and drops the buffer: after a bad frame the start of
// the next one can't be relied on.
std::expected<void, Error> XPCFrameReader::fail(Error error) {
    failure_ = error;
    buffer_.clear();
    consumed_ = 0;
    return std::unexpected(std::move(error));
}

std::expected<std::optional<XPCMessage>, Error> XPCFrameReader::next() {
    if (failure_) return std::unexpected(*failure_);
    const std::size_t available = buffer_.size() - consumed_;
    if (available < kLengthSize) return std::optional<XPCMessage>{};
    const std::uint8_t* header = buffer_.data() + consumed_;
    const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                 (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    // Refused from the header alone, so an oversized frame is never collected. Zero is refused
    // too, as no JSON text is empty.
    if (length == 0 || length > kMaxXPCFrameLength) {
        auto failed = fail(frameError("Frame length " + std::to_string(length) + " out of range"));
        return std::unexpected(std::move(failed.error()));
    }
    // The header check above keeps this subtraction from wrapping. With 12 bytes available and a
    // length of 10, 8 < 10: nothing is consumed and the header is read again next time.
    if (available - kLengthSize < length) return std::optional<XPCMessage>{};
    const std::string_view body(reinterpret_cast<const char*>(header + kLengthSize), length);
    // Only the offset moves; the bytes that body points into stay in place until the next feed().
    consumed_ += kLengthSize + length;
    auto document = json::parse(body);
    if (!document) {
        auto failed = fail(std::move(document.error()));
        return std::unexpected(std::move(failed.error()));
    }
    auto message = decodeMessage(*document);
    if (!message) {
        auto failed = fail(std::move(message.error()));
        return std::unexpected(std::move(failed.error()));
    }
    return std::optional<XPCMessage>(std::move(*message));
}

std::expected<void, Error> XPCFrameReader::finish() const {
    if (failure_) return std::unexpected(*failure_);
    // Unconsumed bytes are a partial frame only once next() has been drained; a whole frame still
    // waiting would be reported here as well.
    if (buffer_.size() != consumed_) return std::unexpected(frameError("Stream ended inside a frame"));
    return {};
}

}  // namespace platform
