/*
 * Tests for a listener by connecting once; a path that is too long and any failed call count as
 * no.
 */
#include "platform/files/UnixSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace platform {

bool acceptsConnections(const std::filesystem::path& path) {
    sockaddr_un address{};
    // Equal length is refused too: the copy below takes the closing zero along.
    if (path.native().size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace platform
