/*
 * Carries framed messages over one local socket. start() posts read() to the I/O thread; read()
 * feeds the bytes to the frame reader, and deliver() hands messages on until it needs more bytes
 * or reaches the in-flight limit, from which finished() resumes it. Outgoing frames go either
 * through send(), which waits for the peer up to a bound, or sendQueued(), which leaves the unsent
 * rest to writeNext(). close() may come from any thread and only wakes the I/O thread, where end()
 * closes the descriptor and runs the end handler.
 */
#include "XPCStream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/dispatch/IoThread.h"

namespace platform::detail {

// The static reference is set on the first call, so the thread starts when the layer first needs
// it and all streams share it.
asio::io_context& xpcContext() {
    static IoThread& thread = IoThread::start();
    return thread.context();
}

namespace {

constexpr int kWriteBoundMilliseconds = 5000;

}  // namespace

std::shared_ptr<XPCStream> XPCStream::adopt(int socket) {
    asio::local::stream_protocol::socket adopted(xpcContext());
    adopted.assign(asio::local::stream_protocol(), socket);
    return std::make_shared<XPCStream>(std::move(adopted));
}

std::expected<std::shared_ptr<XPCStream>, Error> XPCStream::connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The size must stay below the array's, so that the zeroed address keeps a terminating null
    // after the path.
    if (path.empty() || path.size() >= sizeof address.sun_path) return std::unexpected(Error::posix(ENAMETOOLONG));
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(Error::posix(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(Error::posix(error));
    }
    return adopt(fd);
}

// fd_ is read from socket_ after the move, which relies on socket_ being declared before it.
XPCStream::XPCStream(asio::local::stream_protocol::socket socket)
    : socket_(std::move(socket)), fd_(socket_.native_handle()) {}

void XPCStream::start(MessageHandler onMessage, EndHandler onEnd, std::size_t maxInFlight) {
    onMessage_ = std::move(onMessage);
    onEnd_ = std::move(onEnd);
    maxInFlight_ = maxInFlight;
    // Posted after the handlers are stored, so the I/O thread finds them in place.
    // shared_from_this() requires a stream owned by a shared_ptr, as adopt() makes it.
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->read(); });
}

void XPCStream::read() {
    if (closed_) {
        end();
        return;
    }
    socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](std::error_code error, std::size_t size) {
        if (error || self->closed_) {
            if (!error && !self->closed_) self->reader_.feed(std::span(self->chunk_.data(), size));
            self->end();
            return;
        }
        self->reader_.feed(std::span(self->chunk_.data(), size));
        self->deliver();
    });
}

void XPCStream::deliver() {
    for (;;) {
        if (closed_) {
            end();
            return;
        }
        // Zero means no limit. With a limit of 8 and ten frames buffered, eight are handed over
        // and two wait in the reader.
        if (maxInFlight_ != 0 && inFlight_ >= maxInFlight_) {
            // Frames already read stay in the reader; finished() carries on from them.
            paused_ = true;
            return;
        }
        auto message = reader_.next();
        // A framing or decoding error is final for the reader, so the stream ends with it.
        if (!message) {
            end();
            return;
        }
        if (!*message) break;
        ++inFlight_;
        if (onMessage_) onMessage_(std::move(**message));
    }
    read();
}

void XPCStream::finished() {
    // Posted because the counters belong to the I/O thread. A handler that calls finished() at
    // once therefore lowers the count only after deliver() has returned.
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        if (self->inFlight_ > 0) --self->inFlight_;
        if (self->paused_ && !self->ended_) {
            self->paused_ = false;
            self->deliver();
        }
    });
}

void XPCStream::end() {
    // Several paths can lead here; the exchange lets only the first one through.
    if (ended_.exchange(true)) return;
    closed_ = true;
    std::error_code ignored;
    {
        // Writers hold this mutex while they use the descriptor; closing under it keeps a
        // number the system hands out again from being written to.
        std::lock_guard lock(writeMutex_);
        socket_.close(ignored);
    }
    {
        std::lock_guard lock(queueMutex_);
        outgoing_.clear();
        unsentBytes_ = 0;
    }
    // Handlers may hold a pointer that leads back to this stream, as the listener's do. Releasing
    // both breaks that cycle, so the stream can be destroyed.
    auto onEnd = std::move(onEnd_);
    onMessage_ = nullptr;
    if (onEnd) onEnd();
}

bool XPCStream::send(const XPCMessage& message) {
    auto frame = encodeFrame(message);
    if (!frame) return false;
    std::unique_lock lock(writeMutex_);
    if (closed_) return false;
    std::size_t written = 0;
    // One deadline covers the whole frame, not each piece: after 3 seconds of waiting, 2 remain
    // however much was written meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteBoundMilliseconds);
    while (written < frame->size()) {
        // MSG_DONTWAIT keeps the call from blocking whatever the descriptor's mode, and
        // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE.
        const ssize_t sent =
            ::send(fd_, frame->data() + written, frame->size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            written += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{.fd = fd_, .events = POLLOUT, .revents = 0};
            if (left.count() > 0 && ::poll(&entry, 1, static_cast<int>(left.count())) > 0) continue;
        }
        // Part of the frame may be out already, and the peer would take later bytes for its rest,
        // so the stream can't go on. Unlocked first because close() locks the same mutex.
        lock.unlock();
        close();
        return false;
    }
    return true;
}

void XPCStream::close() {
    if (closed_.exchange(true)) return;
    {
        // Wakes the reader, which ends the stream on the I/O thread; under the write mutex, so
        // that the descriptor is still ours (end() closes it under the same mutex).
        std::lock_guard lock(writeMutex_);
        // end() sets ended_ before it closes the descriptor, so once it is set the number may no
        // longer be ours.
        if (!ended_) ::shutdown(fd_, SHUT_RDWR);
    }
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        std::error_code ignored;
        self->socket_.cancel(ignored);
        // A paused stream has no read to cancel.
        if (self->paused_) {
            self->paused_ = false;
            self->end();
        }
    });
}

bool XPCStream::sendQueued(const XPCMessage& message, std::size_t maxUnsent) {
    auto frame = encodeFrame(message);
    if (!frame) return false;
    bool broken = false;
    {
        std::lock_guard lock(queueMutex_);
        if (closed_) return false;
        std::size_t written = 0;
        // Writing directly is allowed only with nothing queued or under way; otherwise this frame
        // would overtake earlier ones.
        if (outgoing_.empty() && !writing_) {
            // Nothing waits before it: written at once where the socket takes it, so that a
            // reading peer has its answer before the caller goes on (to exit, say).
            std::lock_guard writeLock(writeMutex_);
            while (written < frame->size()) {
                const ssize_t sent = ::send(fd_, frame->data() + written, frame->size() - written,
                                            MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0) {
                    written += static_cast<std::size_t>(sent);
                } else if (sent < 0 && errno == EINTR) {
                    continue;
                } else {
                    // A full socket is no failure: what remains is queued below.
                    broken = !(sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
                    break;
                }
            }
            if (written == frame->size()) return true;
        }
        const std::size_t rest = frame->size() - written;
        // Counts only unwritten bytes. With a limit of 4194304 and 4194000 waiting, a rest of 1000
        // makes 4195000 and closes the stream.
        broken = broken || unsentBytes_ + rest > maxUnsent;
        if (!broken) {
            unsentBytes_ += rest;
            outgoing_.emplace_back(frame->begin() + static_cast<std::ptrdiff_t>(written), frame->end());
        }
    }
    if (broken) {
        close();
        return false;
    }
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->writeNext(); });
    return true;
}

void XPCStream::writeNext() {
    std::lock_guard lock(queueMutex_);
    // Each queued frame posts a call here, so writing_ keeps a second write from starting while
    // one runs.
    if (writing_ || outgoing_.empty() || ended_) return;
    writing_ = true;
    // The buffer points into the front frame, which stays in the queue until the write completes;
    // appending to a deque doesn't move its elements.
    asio::async_write(socket_, asio::buffer(outgoing_.front()),
                      [self = shared_from_this()](std::error_code error, std::size_t) {
                          {
                              std::lock_guard lock(self->queueMutex_);
                              self->writing_ = false;
                              // end() may have emptied the queue while the write was pending.
                              if (!self->outgoing_.empty()) {
                                  self->unsentBytes_ -= self->outgoing_.front().size();
                                  self->outgoing_.pop_front();
                              }
                          }
                          if (error) {
                              self->close();
                              return;
                          }
                          // Called outside the block above, since writeNext() locks queueMutex_
                          // itself.
                          self->writeNext();
                      });
}

bool XPCStream::peerConnected() {
    std::lock_guard lock(writeMutex_);
    if (closed_) return false;
    pollfd entry{.fd = fd_, .events = POLLRDHUP, .revents = 0};
    // The zero timeout makes this a snapshot that never waits. No event, or a failed poll, counts
    // as connected; a peer that shut down only its sending side counts as gone.
    return ::poll(&entry, 1, 0) <= 0 || (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

}  // namespace platform::detail
