/*
 * Asks the kernel for the process, user and group ids behind a connected Unix-domain socket, and
 * returns errno as the error when that fails.
 */
#include "platform/xpc/PeerCredentials.h"

#include <cerrno>
#include <sys/socket.h>

namespace platform {

std::expected<PeerCredentials, Error> peerCredentials(int socket) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::unexpected(Error::posix(errno));
    }
    return PeerCredentials{.pid = credentials.pid, .uid = credentials.uid, .gid = credentials.gid};
}

}  // namespace platform
