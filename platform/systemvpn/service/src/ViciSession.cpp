/*
 * Talks to charon over a Unix stream socket, one request at a time. Each request is encoded and
 * sent whole, then packets are read until one arrives that is not an event, and that one is taken
 * as the answer. Nothing in a packet links it to its request, so a second request must not start
 * on the same session before the first is answered. The session owns the descriptor and closes it
 * on destruction.
 */
#include "platform/systemvpn/service/ViciSession.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace platform::systemvpn {

namespace {

// An error of 0 means there is no errno to explain, as when the peer closes the stream in an
// orderly way.
Error closed(const std::string& what, int error) {
    return viciError(ViciErrorCode::closed, what + ": " + (error == 0 ? "the connection ended" : std::strerror(error)));
}

}  // namespace

std::expected<std::unique_ptr<ViciSession>, Error> ViciSession::connect(
    const std::filesystem::path& socket, std::optional<std::chrono::milliseconds> readBound) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto& text = socket.native();
    // The comparison is >= because the terminating zero needs a place too; the copy below takes
    // size() + 1 bytes.
    if (text.size() >= sizeof address.sun_path) return std::unexpected(closed("the socket path is too long", 0));
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(closed("socket", errno));
    // The session takes over the descriptor before anything else can fail, so the early return
    // below closes it as well.
    std::unique_ptr<ViciSession> session(new ViciSession(fd));
    if (readBound) {
        const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(*readBound).count();
        // timeval wants whole seconds and the rest in microseconds: 1500 ms is 1500000
        // microseconds, giving 1 second and 500000. The bound applies to each single receive or
        // send call, not to a whole packet.
        timeval bound{.tv_sec = static_cast<time_t>(micro / 1'000'000), .tv_usec = static_cast<suseconds_t>(micro % 1'000'000)};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::unexpected(closed("connect to charon", errno));
    }
    return session;
}

ViciSession::~ViciSession() { ::close(socket_); }

// Wakes a thread blocked in recv, which then sees the end of the stream. The descriptor stays open
// until the destructor, so its number cannot be reused while a reader still holds it.
void ViciSession::shutdown() { ::shutdown(socket_, SHUT_RDWR); }

std::expected<void, Error> ViciSession::send(const ViciPacket& packet) {
    auto bytes = encodeVici(packet);
    if (!bytes) return std::unexpected(bytes.error());
    std::size_t sent = 0;
    while (sent < bytes->size()) {
        // A stream socket may accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
        // vanished peer into an EPIPE error where SIGPIPE would end the process.
        const auto written = ::send(socket_, bytes->data() + sent, bytes->size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // Saved first, because later calls may change errno.
            const int error = errno;
            // The bytes held a secret when the packet was load-shared; they go before the error.
            std::fill(bytes->begin(), bytes->end(), 0);
            return std::unexpected(closed("send to charon", error));
        }
        sent += static_cast<std::size_t>(written);
    }
    std::fill(bytes->begin(), bytes->end(), 0);
    return {};
}

std::expected<void, Error> ViciSession::readExactly(std::uint8_t* bytes, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const auto read = ::recv(socket_, bytes + got, count - got, 0);
        if (read < 0 && errno == EINTR) continue;
        // An expired receive timeout is reported by recv as EAGAIN; it is renamed so that the
        // error text speaks of a timeout.
        if (read < 0) return std::unexpected(closed("read from charon", errno == EAGAIN ? ETIMEDOUT : errno));
        if (read == 0) return std::unexpected(closed("read from charon", 0));
        got += static_cast<std::size_t>(read);
    }
    return {};
}

// Reads exactly one packet and blocks until it is complete. After a failure midway the stream
// position may lie inside a packet, so further reads would not start at a length field.
std::expected<ViciPacket, Error> ViciSession::read() {
    std::array<std::uint8_t, 4> header{};
    if (auto done = readExactly(header.data(), header.size()); !done) return std::unexpected(done.error());
    const auto length = viciSegmentLength(header);
    if (!length) return std::unexpected(length.error());
    std::vector<std::uint8_t> body(*length);
    if (auto done = readExactly(body.data(), body.size()); !done) return std::unexpected(done.error());
    return decodeViciPacket(body);
}

std::expected<ViciMessage, Error> ViciSession::command(const std::string& name, const ViciMessage& message,
                                                       const EventHandler& onEvent) {
    if (auto sent = send({.type = ViciPacketType::commandRequest, .name = name, .message = message}); !sent) {
        return std::unexpected(sent.error());
    }
    while (true) {
        auto packet = read();
        if (!packet) return std::unexpected(packet.error());
        if (packet->type == ViciPacketType::event) {
            // The handler runs on the calling thread, before the next packet is read. Without a
            // handler, events that arrive ahead of the answer are dropped.
            if (onEvent) onEvent(*packet);
            continue;
        }
        return viciCommandResult(*packet);
    }
}

std::expected<void, Error> ViciSession::subscribe(const std::string& event) {
    if (auto sent = send({.type = ViciPacketType::eventRegister, .name = event, .message = {}}); !sent) {
        return std::unexpected(sent.error());
    }
    while (true) {
        auto packet = read();
        if (!packet) return std::unexpected(packet.error());
        // Events of earlier subscriptions may arrive before the confirmation; they are skipped
        // here and not handed on.
        if (packet->type != ViciPacketType::event) return viciRegistrationResult(*packet, event);
    }
}

}  // namespace platform::systemvpn
