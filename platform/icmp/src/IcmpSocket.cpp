#include "IcmpSocket.h"

#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <random>

namespace platform::detail {

namespace {

constexpr std::size_t kLargestDatagram = 65536;

// Raw sockets share every ICMP message of the host, so each raw client takes an identifier of
// its own: consecutive numbers from a random start never meet among the sockets open at once.
std::uint16_t nextRawIdentifier() {
    static std::atomic<std::uint16_t> next{static_cast<std::uint16_t>(std::random_device{}())};
    return next.fetch_add(1);
}

// Lets only echo replies with `identifier` wake the socket; an IPv4 raw socket sees the IP
// header first, an ICMPv6 one the message alone.
std::expected<void, Error> attachReplyFilter(int descriptor, IcmpFamily family, std::uint16_t identifier) {
    const bool v4 = family == IcmpFamily::v4;
    const std::uint16_t load = v4 ? BPF_IND : BPF_ABS;
    std::array<sock_filter, 7> program{{
        // x = length of the IP header (unused for ICMPv6)
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
        BPF_STMT(static_cast<std::uint16_t>(BPF_LD | BPF_B | load), 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, v4 ? 0u : 129u, 0, 3),
        BPF_STMT(static_cast<std::uint16_t>(BPF_LD | BPF_H | load), 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffffu),
        BPF_STMT(BPF_RET | BPF_K, 0),
    }};
    sock_fprog filter{.len = static_cast<unsigned short>(program.size()), .filter = program.data()};
    if (::setsockopt(descriptor, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0) {
        return std::unexpected(Error::posix(errno));
    }
    return {};
}

std::uint16_t localPort(int descriptor) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
}

}  // namespace

std::expected<IcmpSocket, Error> IcmpSocket::open(const sockaddr_storage& target, socklen_t targetLength) {
    const IcmpFamily family = target.ss_family == AF_INET ? IcmpFamily::v4 : IcmpFamily::v6;
    const int domain = family == IcmpFamily::v4 ? AF_INET : AF_INET6;
    const int protocol = family == IcmpFamily::v4 ? static_cast<int>(IPPROTO_ICMP) : static_cast<int>(IPPROTO_ICMPV6);
    SocketKind kind = SocketKind::datagram;
    int descriptor = ::socket(domain, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (descriptor < 0 && (errno == EACCES || errno == EPERM)) {
        // The caller's group lies outside net.ipv4.ping_group_range.
        kind = SocketKind::raw;
        descriptor = ::socket(domain, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    }
    if (descriptor < 0) {
        return std::unexpected(Error::posix(errno));
    }
    IcmpSocket socket(descriptor, kind, family, 0);
    if (kind == SocketKind::raw) {
        socket.identifier_ = nextRawIdentifier();
        if (auto attached = attachReplyFilter(descriptor, family, socket.identifier_); !attached) {
            return std::unexpected(attached.error());
        }
    }
    // Connected, the kernel hands the socket only what comes from the target.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&target), targetLength) != 0) {
        return std::unexpected(Error::posix(errno));
    }
    if (kind == SocketKind::datagram) {
        socket.identifier_ = localPort(descriptor);
    }
    return socket;
}

IcmpSocket::IcmpSocket(int descriptor, SocketKind kind, IcmpFamily family, std::uint16_t identifier)
    : descriptor_(descriptor), kind_(kind), family_(family), identifier_(identifier) {}

IcmpSocket::IcmpSocket(IcmpSocket&& other) noexcept
    : descriptor_(other.descriptor_), kind_(other.kind_), family_(other.family_), identifier_(other.identifier_) {
    other.descriptor_ = -1;
}

IcmpSocket::~IcmpSocket() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<void, Error> IcmpSocket::send(const std::vector<std::uint8_t>& packet) const {
    const ssize_t sent = ::send(descriptor_, packet.data(), packet.size(), MSG_NOSIGNAL);
    if (sent < 0) return std::unexpected(Error::posix(errno));
    if (static_cast<std::size_t>(sent) != packet.size()) return std::unexpected(Error::posix(EMSGSIZE));
    return {};
}

std::vector<EchoReply> IcmpSocket::receiveReplies() const {
    std::vector<EchoReply> replies;
    std::vector<std::uint8_t> buffer(kLargestDatagram);
    for (;;) {
        const ssize_t received = ::recv(descriptor_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received < 0) {
            // EAGAIN: nothing more waits. An ICMP error the kernel queued for the socket (the
            // target unreachable, say) answers no request; reading it clears it, and what still
            // waits behind it wakes the next wait.
            if (errno == EINTR) continue;
            break;
        }
        const bool withIPHeader = kind_ == SocketKind::raw && family_ == IcmpFamily::v4;
        auto reply = parseEchoReply(family_, std::span(buffer.data(), static_cast<std::size_t>(received)), withIPHeader);
        if (reply && (kind_ == SocketKind::datagram || reply->identifier == identifier_)) {
            replies.push_back(std::move(*reply));
        }
    }
    return replies;
}

}  // namespace platform::detail
