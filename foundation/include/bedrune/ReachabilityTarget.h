#pragma once

#include <sys/socket.h>

#include <string>
#include <variant>

namespace bedrune {

// What a reachability reference watches: a host name, resolved at every reading, or a socket
// address (IPv4 or IPv6; the zero address stands for the network as a whole).
using ReachabilityTarget = std::variant<std::string, sockaddr_storage>;

}  // namespace bedrune
