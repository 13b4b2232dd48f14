#include "XPCStream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/dispatch/IoThread.h"

namespace platform::detail {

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
    if (path.empty() || path.size() >= sizeof address.sun_path) return std::unexpected(Error::posix(ENAMETOOLONG));
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(Error::posix(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(Error::posix(error));
    }
    return adopt(fd);
}

XPCStream::XPCStream(asio::local::stream_protocol::socket socket)
    : socket_(std::move(socket)), fd_(socket_.native_handle()) {}

void XPCStream::start(MessageHandler onMessage, EndHandler onEnd) {
    onMessage_ = std::move(onMessage);
    onEnd_ = std::move(onEnd);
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
        for (;;) {
            auto message = self->reader_.next();
            if (!message) {
                self->end();
                return;
            }
            if (!*message) break;
            if (self->onMessage_) self->onMessage_(std::move(**message));
            if (self->closed_) {
                self->end();
                return;
            }
        }
        self->read();
    });
}

void XPCStream::end() {
    if (ended_.exchange(true)) return;
    closed_ = true;
    std::error_code ignored;
    {
        // Writers hold this mutex while they use the descriptor; closing under it keeps a
        // number the system hands out again from being written to.
        std::lock_guard lock(writeMutex_);
        socket_.close(ignored);
    }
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteBoundMilliseconds);
    while (written < frame->size()) {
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
        if (!ended_) ::shutdown(fd_, SHUT_RDWR);
    }
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        std::error_code ignored;
        self->socket_.cancel(ignored);
    });
}

}  // namespace platform::detail
