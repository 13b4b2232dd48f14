#pragma once

#include <sys/types.h>

#include <expected>

#include "platform/error/Error.h"

namespace platform {

// Who is at the other end of a Unix-domain socket, as the kernel saw it connect (SO_PEERCRED):
// nothing the peer says can change it.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

std::expected<PeerCredentials, Error> peerCredentials(int socket);

}  // namespace platform
