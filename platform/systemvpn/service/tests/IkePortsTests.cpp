#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "platform/systemvpn/service/CharonProcess.h"

namespace platform::systemvpn {
namespace {

// A UDP socket on a port the kernel picks, for one family, as another daemon would hold it.
struct HeldPort {
    explicit HeldPort(int family) : fd(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            const int only = 1;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
            auto& six = reinterpret_cast<sockaddr_in6&>(address);
            six.sin6_family = AF_INET6;
            six.sin6_addr = in6addr_loopback;
            length = sizeof six;
        } else {
            auto& four = reinterpret_cast<sockaddr_in&>(address);
            four.sin_family = AF_INET;
            four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof four;
        }
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), length), 0);
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                        : reinterpret_cast<sockaddr_in&>(address).sin_port);
    }
    ~HeldPort() { ::close(fd); }

    int fd;
    int port = 0;
};

// Held on one address of either family, a port counts as taken; the trial binds take nothing
// from its owner.
TEST(IkePortsTest, APortHeldOnEitherFamilyIsFoundAndStaysWithItsOwner) {
    for (const int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET ? "IPv4" : "IPv6");
        HeldPort held(family);
        ASSERT_GT(held.port, 0);
        const std::array ports{held.port};
        EXPECT_EQ(firstUdpPortInUse(ports), held.port);
        EXPECT_EQ(firstUdpPortInUse(ports), held.port);

        ::close(held.fd);
        held.fd = -1;
        EXPECT_EQ(firstUdpPortInUse(ports), std::nullopt);
    }
}

}  // namespace
}  // namespace platform::systemvpn
