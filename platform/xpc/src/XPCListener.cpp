#include "platform/xpc/XPCListener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <asio/local/stream_protocol.hpp>
#include <asio/steady_timer.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "XPCStream.h"
#include "platform/dispatch/DispatchQueue.h"

namespace platform {

namespace detail {

namespace {

// Out of descriptors, accepting waits this long before it tries again.
constexpr std::chrono::milliseconds kAcceptBackOff{100};

// Messages of one peer queued or being handled at once: a peer that sends more waits in its own
// socket, so that its backlog never stands before another peer's calls.
constexpr std::size_t kMaxCallsInFlight = 8;

// Answers and callbacks a peer may leave unread before it is closed.
constexpr std::size_t kMaxUnsentBytes = std::size_t{4} << 20;

}  // namespace

// The listening socket, read on the layer's I/O thread.
class XPCAcceptor : public std::enable_shared_from_this<XPCAcceptor> {
public:
    explicit XPCAcceptor(int fd) : fd_(fd) {}
    ~XPCAcceptor() { ::close(fd_); }

    // Waits for the next peer on the I/O thread; `accepted` gets the connected descriptor.
    void start(std::function<void(int)> accepted) {
        // A copy for Asio to watch; close-on-exec like every descriptor of the layer, so that a
        // restarted program holds no listening socket nobody accepts on.
        const int watched = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        socket_ = std::make_shared<asio::local::stream_protocol::socket>(xpcContext());
        socket_->assign(asio::local::stream_protocol(), watched);
        accepted_ = std::move(accepted);
        wait();
    }

    void stop() {
        stopped_ = true;
        ::shutdown(fd_, SHUT_RDWR);
    }

private:
    void wait() {
        socket_->async_wait(asio::socket_base::wait_read, [self = shared_from_this()](std::error_code error) {
            if (error || self->stopped_) {
                std::error_code ignored;
                self->socket_->close(ignored);
                return;
            }
            int failure = 0;
            for (;;) {
                const int peer = ::accept4(self->fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer < 0) {
                    failure = errno;
                    break;
                }
                self->accepted_(peer);
            }
            if (failure == EMFILE || failure == ENFILE) {
                // The peer stays queued and the socket readable: waiting at once would spin.
                self->backOff();
                return;
            }
            if (failure == EAGAIN || failure == EWOULDBLOCK || failure == EINTR || failure == ECONNABORTED) {
                self->wait();
                return;
            }
            std::error_code ignored;
            self->socket_->close(ignored);
        });
    }

    void backOff() {
        timer_.expires_after(kAcceptBackOff);
        timer_.async_wait([self = shared_from_this()](std::error_code error) {
            if (error || self->stopped_) {
                std::error_code ignored;
                self->socket_->close(ignored);
                return;
            }
            self->wait();
        });
    }

    const int fd_;
    asio::steady_timer timer_{xpcContext()};
    std::shared_ptr<asio::local::stream_protocol::socket> socket_;
    std::function<void(int)> accepted_;
    std::atomic<bool> stopped_{false};
};

class XPCAdmittedConnection : public XPCPeerConnection {
public:
    XPCAdmittedConnection(std::shared_ptr<XPCStream> stream, PeerCredentials peer)
        : stream_(std::move(stream)), peer_(peer) {}

    const PeerCredentials& peer() const override { return peer_; }
    // Never waits for the peer: one that does not read holds up nobody else.
    bool send(const XPCMessage& message) override { return stream_->sendQueued(message, kMaxUnsentBytes); }
    void close() override { stream_->close(); }
    const std::shared_ptr<XPCStream>& stream() const { return stream_; }

private:
    const std::shared_ptr<XPCStream> stream_;
    const PeerCredentials peer_;
};

}  // namespace detail

std::expected<int, Error> XPCListener::bindSocket(const std::filesystem::path& path, mode_t mode) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.empty() || text.size() >= sizeof address.sun_path) return std::unexpected(Error::posix(ENAMETOOLONG));
    std::memcpy(address.sun_path, text.data(), text.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(Error::posix(errno));
    struct stat existing {};
    if (::lstat(text.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) ::unlink(text.c_str());
    // Bound with no permissions at all, then opened to `mode`: nobody connects in between.
    const mode_t previous = ::umask(0777);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0 || ::chmod(text.c_str(), mode) != 0 || ::listen(fd, 64) != 0) {
        const int error = bound != 0 ? bindError : errno;
        ::close(fd);
        return std::unexpected(Error::posix(error));
    }
    return fd;
}

std::vector<int> XPCListener::systemdSockets(int count) {
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    std::vector<int> sockets;
    if (pid != nullptr && fds != nullptr && std::to_string(::getpid()) == pid) {
        const int passed = std::atoi(fds);
        if (passed >= count) {
            for (int index = 0; index < count; ++index) sockets.push_back(3 + index);
        }
    }
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    return sockets;
}

std::shared_ptr<XPCListener> XPCListener::create(int listeningSocket, Admission admit, MessageHandler handler,
                                                 std::shared_ptr<DispatchQueue> queue) {
    auto listener = std::make_shared<XPCListener>(Private(), listeningSocket, std::move(admit), std::move(handler),
                                                  std::move(queue));
    std::weak_ptr<XPCListener> weak = listener;
    listener->acceptor_->start([weak](int peer) {
        if (const auto self = weak.lock()) {
            self->accepted(peer);
        } else {
            ::close(peer);
        }
    });
    return listener;
}

XPCListener::XPCListener(Private, int listeningSocket, Admission admit, MessageHandler handler,
                         std::shared_ptr<DispatchQueue> queue)
    : acceptor_(std::make_shared<detail::XPCAcceptor>(listeningSocket)),
      admit_(std::move(admit)),
      handler_(std::move(handler)),
      queue_(std::move(queue)) {
    // Accepting is non-blocking: a peer that vanished between the wake and accept blocks nothing.
    const int flags = ::fcntl(listeningSocket, F_GETFL);
    ::fcntl(listeningSocket, F_SETFL, flags | O_NONBLOCK);
}

XPCListener::~XPCListener() { stop(); }

void XPCListener::accepted(int socket) {
    const auto credentials = peerCredentials(socket);
    if (!credentials || !admit_ || !admit_(*credentials)) {
        // Refused before a byte is read or written.
        ::close(socket);
        return;
    }
    auto stream = detail::XPCStream::adopt(socket);
    auto connection = std::make_shared<detail::XPCAdmittedConnection>(stream, *credentials);
    {
        std::lock_guard lock(mutex_);
        std::erase_if(connections_, [](const std::weak_ptr<XPCPeerConnection>& entry) { return entry.expired(); });
        connections_.push_back(connection);
    }
    std::weak_ptr<XPCListener> weak = weak_from_this();
    const std::weak_ptr<detail::XPCAdmittedConnection> weakConnection = connection;
    // The stream's handlers keep the connection alive while it is open.
    stream->start(
        [weak, connection, queue = queue_, handler = handler_](XPCMessage message) {
            if (!weak.lock()) {
                connection->stream()->finished();
                return;
            }
            queue->async([connection, handler, message = std::move(message)]() mutable {
                // A peer that left gets nothing more done for it: what it still had queued goes.
                if (connection->stream()->peerConnected()) {
                    handler(connection, std::move(message));
                } else {
                    connection->close();
                }
                connection->stream()->finished();
            });
        },
        [connection] {}, detail::kMaxCallsInFlight);
}

void XPCListener::broadcast(const std::string& selector, const nlohmann::ordered_json& arguments) {
    std::vector<std::shared_ptr<XPCPeerConnection>> open;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : connections_) {
            if (auto connection = entry.lock()) open.push_back(std::move(connection));
        }
    }
    const auto message = XPCMessage::callback(selector, arguments);
    for (const auto& connection : open) connection->send(message);
}

void XPCListener::stop() {
    acceptor_->stop();
    std::vector<std::shared_ptr<XPCPeerConnection>> open;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : connections_) {
            if (auto connection = entry.lock()) open.push_back(std::move(connection));
        }
        connections_.clear();
    }
    for (const auto& connection : open) connection->close();
}

}  // namespace platform
