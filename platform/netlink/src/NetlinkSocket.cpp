/*
 * Talks to the kernel over a non-blocking netlink socket: one request goes out, and the messages
 * that answer it are collected. request() sets a deadline and repeats exchange() when a dump was
 * interrupted; exchange() sends the datagram, then alternates between receive() and poll() until
 * the answer is complete. sequence_ and buffer_ are shared by successive exchanges without a lock,
 * so a caller must run one request at a time on a socket. receive() is static and uses the
 * caller's buffer, so it also serves a descriptor that release() has handed to another owner.
 */
#include "NetlinkSocket.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace platform::detail {

namespace {

constexpr int kReceiveBufferBytes = 1 << 20;       // room for a burst of route changes
constexpr std::size_t kLargestDatagram = 1 << 20;  // a larger one cannot come from the kernel
constexpr int kDumpAttempts = 3;                   // a dump the kernel interrupted is asked again

}  // namespace

// The buffer starts at 64 KiB; receive() enlarges it when a bigger datagram is waiting.
NetlinkSocket::NetlinkSocket(int descriptor, std::uint32_t portId)
    : descriptor_(descriptor), portId_(portId), buffer_(64 * 1024) {}

// The source is left with -1, so its destructor closes nothing; otherwise the same descriptor
// would be closed twice.
NetlinkSocket::NetlinkSocket(NetlinkSocket&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      portId_(other.portId_),
      sequence_(other.sequence_),
      buffer_(std::move(other.buffer_)) {}

NetlinkSocket& NetlinkSocket::operator=(NetlinkSocket&& other) noexcept {
    // Without this check a self-assignment would close the descriptor and then go on holding its
    // number.
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        portId_ = other.portId_;
        sequence_ = other.sequence_;
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

NetlinkSocket::~NetlinkSocket() {
    // A descriptor of -1 marks an object that was moved from or released and has nothing to close.
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

int NetlinkSocket::release() { return std::exchange(descriptor_, -1); }

std::expected<NetlinkSocket, Error> NetlinkSocket::open(std::uint32_t groups, int protocol) {
    // SOCK_CLOEXEC keeps the descriptor out of programs started with exec. SOCK_NONBLOCK leaves
    // the waiting to poll() in exchange(), where the deadline applies.
    int descriptor = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    if (descriptor < 0) {
        return std::unexpected(Error::posix(errno));
    }
    // The object owns the descriptor from here on, so the error returns below close it.
    NetlinkSocket socket(descriptor, 0);
    // A small queue overflows under a burst; the monitor copes, but fewer overruns are cheaper.
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof(kReceiveBufferBytes));
    // nl_pid stays 0, which lets the kernel choose a free port at bind(); getsockname() then tells
    // which one it chose. exchange() needs that number to recognise its answers.
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        return std::unexpected(Error::posix(errno));
    }
    socklen_t length = sizeof(local);
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return std::unexpected(Error::posix(errno));
    }
    socket.portId_ = local.nl_pid;
    return socket;
}

std::expected<std::span<const std::uint8_t>, Error> NetlinkSocket::receive(
    int descriptor, std::vector<std::uint8_t>& buffer) {
    for (;;) {
        // The size first, so that no datagram is ever cut short.
        ssize_t pending = ::recv(descriptor, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        // Stays -1 when the peek above fails, so that its errno goes through the same checks as
        // one from recvmsg().
        ssize_t received = -1;
        sockaddr_nl sender{};
        msghdr header{};
        if (pending >= 0) {
            // A size beyond anything the kernel sends would have the buffer grow without bound.
            if (static_cast<std::size_t>(pending) > kLargestDatagram) {
                ::recv(descriptor, nullptr, 0, MSG_DONTWAIT);  // drop it, and say so
                return std::unexpected(Error::posix(EMSGSIZE));
            }
            // The buffer only grows: 100000 pending bytes enlarge one of 65536, and a later
            // datagram of 200 leaves it at 100000. The returned span points into it, so it holds
            // only until the next call with the same buffer.
            buffer.resize(std::max(buffer.size(), static_cast<std::size_t>(pending)));
            iovec vector{buffer.data(), buffer.size()};
            header.msg_name = &sender;
            header.msg_namelen = sizeof(sender);
            header.msg_iov = &vector;
            header.msg_iovlen = 1;
            received = ::recvmsg(descriptor, &header, MSG_DONTWAIT);
        }
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return std::span<const std::uint8_t>{};
            }
            return std::unexpected(Error::posix(errno));
        }
        // A datagram cut short would end in a message whose length runs past the bytes read.
        if ((header.msg_flags & MSG_TRUNC) != 0) {
            return std::unexpected(Error::posix(EMSGSIZE));
        }
        // A datagram from another process (a port other than 0) could forge routing answers.
        if (header.msg_namelen != sizeof(sender) || sender.nl_family != AF_NETLINK || sender.nl_pid != 0) {
            // recvmsg() has already taken the datagram off the queue, so the loop moves on to the
            // next one.
            continue;
        }
        return std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(received));
    }
}

std::expected<std::vector<NetlinkMessage>, Error> NetlinkSocket::request(std::uint16_t type,
                                                                         std::uint16_t flags,
                                                                         std::span<const std::uint8_t> body,
                                                                         std::chrono::milliseconds timeout) {
    // One deadline covers all attempts, so a repeated dump gets only the time that is left.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (int attempt = 1;; ++attempt) {
        auto answer = exchange(type, flags, body, deadline);
        // exchange() reports an interrupted dump as EINTR. Attempts 1 and 2 are then repeated; the
        // third returns its result, even if that is EINTR again.
        if (answer || !answer.error().is(kPOSIXErrorDomain, EINTR) || attempt == kDumpAttempts) {
            return answer;
        }
    }
}

std::expected<std::vector<NetlinkMessage>, Error> NetlinkSocket::exchange(
    std::uint16_t type, std::uint16_t flags, std::span<const std::uint8_t> body,
    std::chrono::steady_clock::time_point deadline) {
    // NLM_F_DUMP consists of two bits, so both must be set; a plain non-zero test would take
    // either one for a dump.
    const bool dump = (flags & NLM_F_DUMP) == NLM_F_DUMP;
    // Each attempt gets its own number, so what is left in the queue from an earlier one can be
    // told apart.
    const std::uint32_t sequence = ++sequence_;
    nlmsghdr header{};
    // The length counts header and body: an IPv4 route lookup with a body of 20 bytes gives 16 +
    // 20 = 36.
    header.nlmsg_len = static_cast<std::uint32_t>(sizeof(nlmsghdr) + body.size());
    header.nlmsg_type = type;
    header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
    header.nlmsg_seq = sequence;
    std::vector<std::uint8_t> datagram(sizeof(nlmsghdr) + body.size());
    std::memcpy(datagram.data(), &header, sizeof(header));
    std::copy(body.begin(), body.end(), datagram.begin() + sizeof(nlmsghdr));

    // A port of 0, left by the zero initialisation, addresses the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    while (::sendto(descriptor_, datagram.data(), datagram.size(), 0,
                    reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) < 0) {
        if (errno != EINTR) {
            return std::unexpected(Error::posix(errno));
        }
    }

    std::vector<NetlinkMessage> answer;
    // Remembered across datagrams, because any part of a dump may carry the flag while the verdict
    // falls at NLMSG_DONE.
    bool interrupted = false;
    for (;;) {
        auto received = receive(descriptor_, buffer_);
        if (!received) {
            return std::unexpected(received.error());
        }
        if (received->empty()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::unexpected(Error::posix(ETIMEDOUT));
            }
            // The cast above drops fractions, so one millisecond is added: with 5.7 ms left poll()
            // waits 6, not 5, and does not wake just short of the deadline. Its time-out needs no
            // case of its own, as the next round finds the queue empty and checks the clock.
            pollfd readable{descriptor_, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) {
                return std::unexpected(Error::posix(errno));
            }
            continue;
        }
        // Each message keeps its payload in a vector of its own, so the collected answer survives
        // the next receive() into buffer_.
        auto messages = splitMessages(*received);
        if (!messages) {
            return std::unexpected(Error::posix(EBADMSG));
        }
        for (auto& message : *messages) {
            // The late answer of an earlier request that timed out would be taken for this one's.
            if (message.sequence != sequence || message.portId != portId_) {
                continue;
            }
            if (message.type == NLMSG_ERROR) {
                auto number = parseErrorNumber(message);
                if (!number) {
                    return std::unexpected(Error::posix(EBADMSG));
                }
                if (*number != 0) {
                    return std::unexpected(Error::posix(*number));
                }
                // Error number 0 is an acknowledgement and ends the exchange; the answer may then
                // be empty.
                return answer;
            }
            if (message.type == NLMSG_DONE) {
                // A dump that changed while it was read may miss entries or repeat them, so the
                // collected part is dropped and request() asks again.
                if (interrupted || (message.flags & NLM_F_DUMP_INTR) != 0) {
                    return std::unexpected(Error::posix(EINTR));
                }
                // A dump that failed half-way ends with the negated error number.
                int status = 0;
                // A short NLMSG_DONE would have the status read past its payload.
                if (message.payload.size() >= sizeof(status)) {
                    std::memcpy(&status, message.payload.data(), sizeof(status));
                }
                // INT_MIN would overflow when negated.
                if (status < 0 && status != INT_MIN) {
                    return std::unexpected(Error::posix(-status));
                }
                return answer;
            }
            interrupted = interrupted || (message.flags & NLM_F_DUMP_INTR) != 0;
            // A single reply without NLM_F_MULTI has no NLMSG_DONE after it, so waiting for more
            // would run into the time-out. A dump goes on until NLMSG_DONE or an error message.
            const bool last = !dump && (message.flags & NLM_F_MULTI) == 0;
            answer.push_back(std::move(message));
            if (last) {
                return answer;
            }
        }
    }
}

}  // namespace platform::detail
