#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "IcmpPacket.h"
#include "platform/error/Error.h"
#include "platform/icmp/IcmpEchoSocketClient.h"

namespace platform::detail {

// An ICMP socket connected to one target: a datagram socket where the kernel allows one, else
// a raw socket that hears only echo replies from the target carrying its identifier. Closed
// when the object goes.
class IcmpSocket {
public:
    using SocketKind = IcmpEchoSocketClient::SocketKind;

    static std::expected<IcmpSocket, Error> open(const sockaddr_storage& target, socklen_t targetLength);

    IcmpSocket(IcmpSocket&& other) noexcept;
    IcmpSocket& operator=(IcmpSocket&& other) = delete;
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;
    ~IcmpSocket();

    int descriptor() const { return descriptor_; }
    SocketKind kind() const { return kind_; }
    IcmpFamily family() const { return family_; }
    // The identifier of the requests; the kernel's own (the socket's port) for datagram sockets.
    std::uint16_t identifier() const { return identifier_; }

    std::expected<void, Error> send(const std::vector<std::uint8_t>& packet) const;
    // The echo replies waiting now that answer this socket's requests; never waits.
    std::vector<EchoReply> receiveReplies() const;

private:
    IcmpSocket(int descriptor, SocketKind kind, IcmpFamily family, std::uint16_t identifier);

    int descriptor_;
    SocketKind kind_;
    IcmpFamily family_;
    std::uint16_t identifier_;
};

}  // namespace platform::detail
