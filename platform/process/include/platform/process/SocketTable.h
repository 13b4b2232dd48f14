#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/error/Error.h"

namespace platform {

// One socket of the kernel's tables that takes a local port: a TCP socket listening on it, or
// a UDP socket bound to it.
struct PortSocket {
    std::string table;    // "tcp", "tcp6", "udp" or "udp6"
    std::string address;  // the local address, as text
    std::uint16_t port = 0;
    uid_t uid = 0;
    ino_t inode = 0;

    std::string description() const;
};

// The sockets of every user that take `port` on the loopback or every-address listeners
// (127.0.0.1, 0.0.0.0, :: and ::ffff:127.0.0.1) in the calling thread's network namespace, so
// that a thread that entered another namespace sees that one's, asked of the kernel's socket
// diagnostics (its /proc/thread-self/net/… tables where it has none for a protocol). Fails only
// when neither answers.
std::expected<std::vector<PortSocket>, Error> socketsOnPort(std::uint16_t port);

// The processes holding the socket, among those whose descriptors this process may read (its
// own user's; every process for root), in ascending order of identifier.
std::vector<pid_t> socketHolders(ino_t inode);

}  // namespace platform
