#pragma once

#include <asio/local/stream_protocol.hpp>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/error/Error.h"
#include "platform/xpc/XPCFrame.h"
#include "platform/xpc/XPCMessage.h"

namespace platform::detail {

// The layer's own I/O thread, where every socket of the layer is read.
asio::io_context& xpcContext();

// One connected socket of either end: frames read on the layer's I/O thread, frames written
// whole under a mutex from any thread. `onEnd` runs once, on the I/O thread, when the stream
// ends, breaks the protocol or is closed.
class XPCStream : public std::enable_shared_from_this<XPCStream> {
public:
    using MessageHandler = std::function<void(XPCMessage message)>;
    using EndHandler = std::function<void()>;

    // Takes over the connected descriptor.
    static std::shared_ptr<XPCStream> adopt(int socket);
    // Connects to the socket at the path (a blocking connect: the peer is local).
    static std::expected<std::shared_ptr<XPCStream>, Error> connect(const std::string& path);

    explicit XPCStream(asio::local::stream_protocol::socket socket);

    void start(MessageHandler onMessage, EndHandler onEnd);
    // Writes the frame whole; false (and the stream closed) when it cannot be written within
    // a bound: a peer that stops reading cannot hold a writer forever.
    bool send(const XPCMessage& message);
    // Closes from any thread; the reader then ends.
    void close();
    int nativeHandle() const { return fd_; }

private:
    void read();
    void end();

    asio::local::stream_protocol::socket socket_;
    const int fd_;
    std::array<std::uint8_t, 65536> chunk_{};
    XPCFrameReader reader_;
    MessageHandler onMessage_;
    EndHandler onEnd_;
    std::mutex writeMutex_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> ended_{false};
};

}  // namespace platform::detail
