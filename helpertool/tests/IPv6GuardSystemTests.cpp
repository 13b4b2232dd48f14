/*
 * Loads the guard's firewall script into a network namespace and sends real IPv6 packets there to
 * see which ones leave. The link, its addresses and neighbours are set up first, then the script
 * is loaded with nft, and then a table of packets is sent one by one from inside the namespace.
 * The send's own error tells whether the guard dropped the packet.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "helpertool/IPv6Guard.h"
#include "testbed/NetworkNamespace.h"
#include "testbed/RunProgram.h"
#include "testbed/TempDir.h"

namespace {

// Both hosts are in the same /64 on the same link, so a difference between them comes from the
// guard and not from routing.
constexpr const char* kServer = "fd00:31::2";
constexpr const char* kOtherHost = "fd00:31::3";

// Sends one packet from the calling thread's namespace: 0 when the output hook let it go, else
// the send's errno (EPERM for a packet the guard drops).
int sendError(int type, int protocol, const char* address, int port) {
    // A socket belongs to the namespace its thread is in when it is created, so it is opened here
    // and not passed in. The raw ESP rows need root's rights.
    const int fd = ::socket(AF_INET6, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return errno;
    sockaddr_in6 target{};
    target.sin6_family = AF_INET6;
    target.sin6_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET6, address, &target.sin6_addr);
    const char payload[16] = {};
    const auto sent =
        ::sendto(fd, payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    // The errno is taken before the socket is closed, since close could overwrite it.
    const int error = sent == static_cast<ssize_t>(sizeof payload) ? 0 : errno;
    ::close(fd);
    return error;
}

// The guard's table, loaded in a namespace whose IPv6 leaves through a veth link: the tunnel's
// key exchange and ESP to its server leave, anything else over IPv6 does not.
TEST(IPv6Guard, TheTunnelsOwnPacketsToItsIPv6ServerLeave) {
    auto space = testbed::NetworkNamespace::create("e31g");
    ASSERT_TRUE(space.has_value()) << space.error();
    // With nodad the address can be used at once instead of after duplicate address detection. The
    // fixed neighbour entries are needed because nobody behind g1 would answer for these
    // addresses.
    for (const auto& step : std::vector<std::vector<std::string>>{
             {"link", "add", "g0", "type", "veth", "peer", "name", "g1"},
             {"address", "add", "fd00:31::1/64", "dev", "g0", "nodad"},
             {"link", "set", "g0", "up"},
             {"link", "set", "g1", "up"},
             {"neigh", "add", kServer, "lladdr", "02:00:00:00:31:02", "dev", "g0"},
             {"neigh", "add", kOtherHost, "lladdr", "02:00:00:00:31:03", "dev", "g0"}}) {
        ASSERT_TRUE((*space)->ip(step).has_value());
    }
    testbed::TempDir folder;
    const auto script = folder.path() / "guard.nft";
    std::ofstream(script) << helpertool::ipv6GuardScript(helpertool::parseIPAddress(kServer));
    const auto loaded =
        testbed::runProgram({"ip", "netns", "exec", (*space)->name(), "nft", "-f", script.string()});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_EQ(loaded->exitStatus, 0) << loaded->output;

    // The refused rows change one thing of an allowed row, the port or the host. ESP has no ports,
    // and Linux takes 0 in a raw IPv6 socket's address.
    const struct {
        const char* name;
        int type;
        int protocol;
        const char* address;
        int port;
        bool leaves;
    } rows[] = {
        {"IKE to the server", SOCK_DGRAM, IPPROTO_UDP, kServer, 500, true},
        {"NAT-T and ESP in UDP to the server", SOCK_DGRAM, IPPROTO_UDP, kServer, 4500, true},
        {"ESP to the server", SOCK_RAW, IPPROTO_ESP, kServer, 0, true},
        {"another port of the server", SOCK_DGRAM, IPPROTO_UDP, kServer, 501, false},
        {"IKE to another host", SOCK_DGRAM, IPPROTO_UDP, kOtherHost, 500, false},
        {"ESP to another host", SOCK_RAW, IPPROTO_ESP, kOtherHost, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto error =
            (*space)->runInside([&] { return sendError(row.type, row.protocol, row.address, row.port); });
        ASSERT_TRUE(error.has_value()) << error.error();
        // EPERM is expected exactly, so a send that fails for another reason, such as a missing
        // route, does not pass as a drop.
        EXPECT_EQ(*error, row.leaves ? 0 : EPERM);
    }
}

}  // namespace
