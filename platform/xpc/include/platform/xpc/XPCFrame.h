#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "platform/error/Error.h"
#include "platform/xpc/XPCMessage.h"

namespace platform {

// A frame is a 4-byte big-endian length, 1 to kMaxXPCFrameLength, then that many bytes of one
// UTF-8 JSON object.
inline constexpr std::size_t kMaxXPCFrameLength = 1'048'576;

// The message as one frame; fails only when it would be too long or cannot be printed.
std::expected<std::vector<std::uint8_t>, Error> encodeFrame(const XPCMessage& message);

// Cuts a byte stream into messages. The length is checked before its body is kept, so a peer
// can make the reader hold at most one frame of the largest length. After the first error the
// reader stays failed: the connection must close.
class XPCFrameReader {
public:
    // Appends received bytes.
    void feed(std::span<const std::uint8_t> bytes);
    // The next whole message, none while a frame is still incomplete, or the error that ends
    // the stream (bad length, bad JSON, not an object, bad message).
    std::expected<std::optional<XPCMessage>, Error> next();
    // At the end of the stream: an error when it ended inside a frame.
    std::expected<void, Error> finish() const;

private:
    std::expected<void, Error> fail(Error error);

    std::vector<std::uint8_t> buffer_;
    std::size_t consumed_ = 0;
    std::optional<Error> failure_;
};

}  // namespace platform
