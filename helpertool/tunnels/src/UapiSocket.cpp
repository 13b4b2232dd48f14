/*
 * Talks to wireguard-go over its control socket, a Unix stream socket. awaitUapiListener waits
 * until the new process accepts connections, and uapiExchange then sends one request and collects
 * one answer. The sockets are non-blocking, and an exchange measures each of its waits against one
 * deadline, so many small reads or writes cannot stretch the total time.
 */
#include "helpertool/tunnels/UapiSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

namespace helpertool::tunnels {

namespace {

// Waits for the descriptor within what is left of the bound; false once it is spent.
bool awaitReady(int descriptor, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Worked out anew each round, so an interrupted poll does not restart the bound: 500 ms
        // interrupted after 200 leaves 300. Less than 1 ms rounds down to 0 and counts as spent.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

std::optional<sockaddr_un> socketAddress(const std::filesystem::path& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero: Linux has 108 bytes here, so 107 is the
    // longest path. The copy below leaves the zero out, as the structure starts zeroed.
    if (socket.native().size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, socket.c_str(), socket.native().size());
    return address;
}

// One connect, closed at once: true when something listens (a full backlog still says so).
bool listens(const sockaddr_un& address) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) return false;
    const bool connected =
        ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS;
    ::close(descriptor);
    return connected;
}

}  // namespace

// Each round tries the socket first, then asks whether the process ended, then looks at the clock,
// so even a bound of 0 gets one try. A path too long for a socket address can never listen and
// returns in the first round, as ended or timedOut.
UapiWait awaitUapiListener(const std::filesystem::path& socket, std::chrono::milliseconds bound,
                           const std::function<bool()>& ended) {
    using namespace std::chrono_literals;
    const auto address = socketAddress(socket);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (address && listens(*address)) return UapiWait::listening;
        if (ended()) return UapiWait::ended;
        if (!address || std::chrono::steady_clock::now() > deadline) return UapiWait::timedOut;
        // A try is one connect; wireguard-go listens some 20 ms after its start.
        std::this_thread::sleep_for(2ms);
    }
}

// The place where wireguard-go itself creates its socket: "wg0" gives /var/run/wireguard/wg0.sock.
std::filesystem::path uapiSocketPath(const std::string& interfaceName) {
    return std::filesystem::path("/var/run/wireguard") / (interfaceName + ".sock");
}

// Success means only that an answer was read: a refusal by the device is an errno line inside it,
// left for the caller to parse. The answer to a get request contains the private key, so callers
// wipe it.
std::expected<std::string, std::string> uapiExchange(const std::filesystem::path& socket, const std::string& request,
                                                     std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto found = socketAddress(socket);
    if (!found) return std::unexpected("UAPI socket path too long");
    const sockaddr_un& address = *found;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) return std::unexpected(std::string("UAPI socket: ") + std::strerror(errno));
    // Each step sets errno to 0 first, so a spent deadline is not reported with the reason of some
    // older error. The text is built before close, which may change errno.
    const auto fail = [&](const std::string& what) -> std::expected<std::string, std::string> {
        const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
        ::close(descriptor);
        return std::unexpected("UAPI " + what + reason);
    };
    errno = 0;
    // A connect still in progress is accepted, as the wait for POLLOUT below covers it.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        return fail("connect to " + socket.string());
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        errno = 0;
        if (!awaitReady(descriptor, POLLOUT, deadline)) return fail("write timed out");
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end
        // the helper. A send may take only part of the request, so the next one starts at sent.
        const ssize_t count = ::send(descriptor, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (count < 0) return fail("write");
        sent += static_cast<std::size_t>(count);
    }
    std::string answer;
    char buffer[4096];
    // A blank line ends an answer. The test is on the collected text, because the two line ends
    // may arrive in separate reads.
    while (!answer.ends_with("\n\n")) {
        errno = 0;
        if (!awaitReady(descriptor, POLLIN, deadline)) return fail("answer timed out");
        const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (count < 0) return fail("read");
        if (count == 0) break;  // the device closed after its answer
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    ::explicit_bzero(buffer, sizeof buffer);
    ::close(descriptor);
    return answer;
}

}  // namespace helpertool::tunnels
