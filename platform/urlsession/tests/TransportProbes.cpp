/*
 * Opens a loopback TCP socket that listens but is not accepted from here, so a client can connect
 * and then get no answer. The destructor closes it.
 */
#include "TransportProbes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace urlsession_tests {

namespace {

int boundLoopbackSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Binding to port zero let the kernel choose a free port, so the real number has to be read
    // back.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

SilentListener::SilentListener() {
    socket_ = boundLoopbackSocket(port_);
    EXPECT_EQ(::listen(socket_, 16), 0);
}

SilentListener::~SilentListener() { ::close(socket_); }

}  // namespace urlsession_tests
