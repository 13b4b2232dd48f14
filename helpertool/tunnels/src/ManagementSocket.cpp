/*
 * Connects to OpenVPN's management socket, a Unix stream socket, and cuts its bytes into lines for
 * the handlers. connect() retries until the socket accepts, then starts a thread that runs
 * readLoop and calls the handlers from there. send() writes on its caller's thread, under a lock
 * that keeps lines whole. Destruction wakes the reader through an eventfd, and a reader woken that
 * way returns without calling `closed`, which reports an end of stream or a read error.
 */
#include "helpertool/tunnels/ManagementSocket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "helpertool/tunnels/UapiCodec.h"

namespace helpertool::tunnels {

namespace {

// Management lines are short; a longer run without a line break is cut into pieces of this size.
constexpr std::size_t kMaxManagementLine = 64 * 1024;

}  // namespace

std::expected<std::unique_ptr<ManagementSocket>, std::string> ManagementSocket::connect(
    const std::filesystem::path& path, std::chrono::milliseconds timeout,
    const std::function<bool()>& keepTrying, Handlers handlers) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `>=` leaves room for the terminating NUL, which the zeroed structure already holds: with
    // Linux's 108 bytes the longest path is 107.
    if (path.native().size() >= sizeof(address.sun_path))
        return std::unexpected("management socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.native().size());

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A new socket for each try, since POSIX leaves one whose connect failed in an unspecified
        // state.
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0) return std::unexpected(std::string("management socket: ") + std::strerror(errno));
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const int wake = ::eventfd(0, EFD_CLOEXEC);
            if (wake < 0) {
                ::close(descriptor);
                return std::unexpected(std::string("eventfd: ") + std::strerror(errno));
            }
            std::unique_ptr<ManagementSocket> socket(
                new ManagementSocket(descriptor, wake, std::move(handlers)));
            socket->reader_ = std::thread([raw = socket.get()] { raw->readLoop(); });
            return socket;
        }
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        // ENOENT means the socket's file is not there yet, ECONNREFUSED that nothing listens on it
        // yet. Waiting can cure both; errors outside this list end the wait at once.
        if (error != ENOENT && error != ECONNREFUSED && error != EINTR) {
            return std::unexpected(std::string("management connect: ") + std::strerror(error));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::unexpected("OpenVPN's management socket did not come within " +
                                   std::to_string(timeout.count()) + " ms");
        }
        if (!keepTrying()) return std::unexpected("OpenVPN ended before its management socket came");
        // Look again shortly. OpenVPN holds until this connection releases it, so every millisecond
        // here is one of the connect's, and a try is one connect: a fine pace costs nothing. (A
        // watch of the folder that tried at once when the name appeared made the connect slower.)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

ManagementSocket::ManagementSocket(int descriptor, int wake, Handlers handlers)
    : descriptor_(descriptor), wake_(wake), handlers_(std::move(handlers)) {}

ManagementSocket::~ManagementSocket() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    if (reader_.joinable()) {
        if (reader_.get_id() == std::this_thread::get_id()) {
            reader_.detach();
        } else {
            // The descriptors are closed after this join, so that the reader does not poll a
            // number the system has since given to something else.
            reader_.join();
        }
    }
    ::close(descriptor_);
    ::close(wake_);
}

bool ManagementSocket::send(std::string line) {
    line += '\n';
    const std::lock_guard lock(writing_);
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t count = ::send(descriptor_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        sent += static_cast<std::size_t>(count);
    }
    // A failed send breaks out of the loop rather than returning, so the line is wiped either way.
    // The sizes are compared first because the wipe may change the line.
    const bool complete = sent == line.size();
    wipeText(line);
    return complete;
}

void ManagementSocket::readLoop() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd entries[2] = {{descriptor_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (entries[1].revents & POLLIN) != 0) return;  // dropped: no `closed`
        const ssize_t count = ::recv(descriptor_, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t start = 0;
        // With "A\r\nB" pending, the first pass hands out "A" and moves start to 3; "B" stays for
        // the next read.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            std::string_view line(pending.data() + start, end - start);
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (handlers_.line) handlers_.line(line);
            start = end + 1;
        }
        pending.erase(0, start);
        // Tested after a read of at most 4096 bytes was added, so a piece handed out here is 65537
        // to 69632 bytes long.
        if (pending.size() > kMaxManagementLine) {
            if (handlers_.line) handlers_.line(pending);
            pending.clear();
        }
    }
    if (!pending.empty() && handlers_.line) handlers_.line(pending);
    if (handlers_.closed) handlers_.closed();
}

}  // namespace helpertool::tunnels
