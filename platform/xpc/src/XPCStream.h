#pragma once

#include <asio/local/stream_protocol.hpp>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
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

    // With `maxInFlight`, no frame is read past that many messages handed over and not yet
    // `finished()`: a peer that sends faster than it is served waits in its own socket.
    void start(MessageHandler onMessage, EndHandler onEnd, std::size_t maxInFlight = 0);
    // One message handed over is done with; reading resumes below the bound.
    void finished();
    // Writes the frame whole; false (and the stream closed) when it cannot be written within
    // a bound: a peer that stops reading cannot hold a writer forever.
    bool send(const XPCMessage& message);
    // Queues the frame and writes it on the I/O thread, so that the caller never waits for the
    // peer; a peer that leaves more than `maxUnsent` bytes unread is closed. False when closed.
    bool sendQueued(const XPCMessage& message, std::size_t maxUnsent);
    // False once the stream is closed or the peer hung up (read or not, what it sent is moot).
    bool peerConnected();
    // Closes from any thread; the reader then ends.
    void close();
    int nativeHandle() const { return fd_; }

private:
    void read();
    void deliver();
    void writeNext();
    void end();

    asio::local::stream_protocol::socket socket_;
    const int fd_;
    std::array<std::uint8_t, 65536> chunk_{};
    XPCFrameReader reader_;
    MessageHandler onMessage_;
    EndHandler onEnd_;
    std::mutex writeMutex_;
    // The I/O thread's alone.
    std::size_t maxInFlight_ = 0;
    std::size_t inFlight_ = 0;
    bool paused_ = false;
    // Frames queued for the I/O thread to write.
    std::mutex queueMutex_;
    std::deque<std::vector<std::uint8_t>> outgoing_;
    std::size_t unsentBytes_ = 0;
    bool writing_ = false;
    std::atomic<bool> closed_{false};
    std::atomic<bool> ended_{false};
};

}  // namespace platform::detail
