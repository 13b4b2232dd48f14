/*
 * Checks the socket lookup and the process handle against real kernel objects: sockets opened by
 * the test itself and a sleeping child. The socket tests bind a TestSocket to a free port, look
 * that port up with socketsOnPort, and compare the owner and address found with what was set up.
 * The process test reads a child through a ProcessHandle, then ends it and expects the same calls
 * to fail.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/process/ProcessHandle.h"
#include "platform/process/SocketTable.h"
#include "testbed/ChildProcess.h"

namespace {

// One socket of the test, closed at scope end.
class TestSocket {
public:
    TestSocket(int family, int type, const char* address, bool listens) {
        descriptor_ = ::socket(family, type, 0);
        EXPECT_GE(descriptor_, 0);
        // The zeroed storage leaves the port at 0, so bind picks a free one and tests do not
        // collide over fixed numbers. getsockname below reads back the port chosen.
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            ::inet_pton(AF_INET, address, &in->sin_addr);
            length = sizeof *in;
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, address, &in6->sin6_addr);
            length = sizeof *in6;
        }
        EXPECT_EQ(::bind(descriptor_, reinterpret_cast<sockaddr*>(&storage), length), 0) << address;
        if (listens) {
            EXPECT_EQ(::listen(descriptor_, 1), 0);
        }
        EXPECT_EQ(::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&storage), &length), 0);
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    }
    ~TestSocket() { ::close(descriptor_); }

    std::uint16_t port() const { return port_; }

private:
    int descriptor_ = -1;
    std::uint16_t port_ = 0;
};

TEST(SocketTableTest, FindsListenersAndBoundDatagramSocketsOfThePortOnLocalAddressesOnly) {
    const struct {
        const char* name;
        int family;
        int type;
        const char* address;
        bool listens;
        std::optional<std::string> table;  // none: not a socket that takes the port
    } cases[] = {
        {"TCP listener on loopback", AF_INET, SOCK_STREAM, "127.0.0.1", true, "tcp"},
        {"TCP listener on every address", AF_INET, SOCK_STREAM, "0.0.0.0", true, "tcp"},
        {"TCP listener on every IPv6 address", AF_INET6, SOCK_STREAM, "::", true, "tcp6"},
        {"UDP socket on loopback", AF_INET, SOCK_DGRAM, "127.0.0.1", false, "udp"},
        {"UDP socket on every IPv6 address", AF_INET6, SOCK_DGRAM, "::", false, "udp6"},
        {"TCP socket bound, not listening", AF_INET, SOCK_STREAM, "127.0.0.1", false, std::nullopt},
        {"TCP listener on another loopback address", AF_INET, SOCK_STREAM, "127.0.0.2", true, std::nullopt},
    };
    for (const auto& c : cases) {
        // The socket lives for one round of the loop, so it stays open during the lookups and is
        // closed before the next case.
        const TestSocket socket(c.family, c.type, c.address, c.listens);
        const auto found = platform::socketsOnPort(socket.port());
        ASSERT_TRUE(found.has_value()) << found.error().description();
        if (!c.table) {
            EXPECT_TRUE(found->empty()) << c.name;
            continue;
        }
        ASSERT_EQ(found->size(), 1u) << c.name;
        const auto& entry = found->front();
        EXPECT_EQ(entry.table, *c.table) << c.name;
        EXPECT_EQ(entry.address, c.address) << c.name;
        EXPECT_EQ(entry.port, socket.port()) << c.name;
        EXPECT_EQ(entry.uid, ::getuid()) << c.name;
        // The inode leads from the table entry back to the processes holding the socket, here this
        // test process alone.
        EXPECT_EQ(platform::socketHolders(entry.inode), std::vector<pid_t>{::getpid()}) << c.name;
    }
}

TEST(SocketTableTest, ASocketMadeAsAnotherFileSystemUserIsThatUsers) {
    // Linux gives a new socket the file system user id of the thread that creates it. The id is
    // therefore switched just around the constructor and restored before the lookup, which must
    // report the socket's owner and not the caller.
    const uid_t previous = ::setfsuid(65534);
    const TestSocket socket(AF_INET, SOCK_STREAM, "127.0.0.1", true);
    ::setfsuid(previous);
    const auto found = platform::socketsOnPort(socket.port());
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().uid, 65534u);
}

TEST(ProcessHandleTest, ReadsAProcessAndSignalsItOnlyWhileItIsTheSame) {
    auto child = testbed::ChildProcess::spawn({.arguments = {"/bin/sleep", "30"}, .environment = {}});
    ASSERT_TRUE(child.has_value()) << child.error();
    const auto handle = platform::ProcessHandle::open(child->pid());
    ASSERT_TRUE(handle.has_value()) << handle.error().description();
    // /bin is a symbolic link on many systems, so the expected path is resolved first. The
    // arguments below stay as they were given, with "/bin/sleep" unresolved.
    EXPECT_EQ(handle->executable(), std::filesystem::canonical("/bin/sleep"));
    EXPECT_EQ(handle->realUid(), ::getuid());
    EXPECT_EQ(handle->arguments(), (std::vector<std::string>{"/bin/sleep", "30"}));
    EXPECT_TRUE(handle->signal(SIGTERM).has_value());
    // Reaping frees the pid for reuse, so from here on the handle must fail and not reach
    // whichever process gets that number next.
    EXPECT_TRUE(child->stop());
    // Reaped: every read and signal through the handle now fails.
    EXPECT_FALSE(handle->signal(SIGTERM).has_value());
    EXPECT_FALSE(handle->realUid().has_value());
    EXPECT_FALSE(handle->arguments().has_value());
    EXPECT_FALSE(handle->executable().has_value());
}

}  // namespace
