// The wait for wireguard-go's control socket, against a socket of the test's own that binds first
// and listens later, as wireguard-go does.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "helpertool/tunnels/UapiSocket.h"
#include "testbed/TempDir.h"

namespace {

using namespace helpertool::tunnels;
using namespace std::chrono_literals;

// A Unix socket bound at the path: its file exists, nothing listens until listen().
int boundSocket(const std::filesystem::path& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    if (descriptor < 0 ||
        ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "bind " << path << ": " << std::strerror(errno);
    }
    return descriptor;
}

// Listens after a pause, then answers the first connection that sends a request ("errno=0"); the
// connections that close without one (the wait's probes) are passed over. Gives up when no
// connection comes within 5 s.
void listenLaterAndAnswer(int server) {
    std::this_thread::sleep_for(300ms);
    ::listen(server, 8);
    for (int attempt = 0; attempt < 16; ++attempt) {
        pollfd entry{.fd = server, .events = POLLIN, .revents = 0};
        if (::poll(&entry, 1, 5000) != 1) return;
        const int connection = ::accept(server, nullptr, nullptr);
        if (connection < 0) return;
        std::string request;
        char buffer[256];
        for (ssize_t count;
             !request.ends_with("\n\n") && (count = ::read(connection, buffer, sizeof buffer)) > 0;) {
            request.append(buffer, static_cast<std::size_t>(count));
        }
        if (request.ends_with("\n\n")) {
            ::write(connection, "errno=0\n\n", 9);
            ::close(connection);
            return;
        }
        ::close(connection);
    }
}

// Between bind and listen the file exists and a connect is refused: the first exchange after the
// wait is answered all the same.
TEST(UapiSocket, TheWaitEndsWhenTheSocketListensNotWhenItsFileAppears) {
    const testbed::TempDir folder;
    const auto path = folder.path() / "tavwg-test.sock";
    const int server = boundSocket(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    std::thread peer(listenLaterAndAnswer, server);

    EXPECT_EQ(awaitUapiListener(path, 5s, [] { return false; }), UapiWait::listening);
    const auto answer = uapiExchange(path, "get=1\n\n");
    peer.join();
    ::close(server);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, "errno=0\n\n");
}

// Nothing listens: the wait ends with the program's end, or with its bound.
TEST(UapiSocket, TheWaitEndsWithTheProgramOrTheBound) {
    const testbed::TempDir folder;
    const auto bound = folder.path() / "bound.sock";
    const int server = boundSocket(bound);
    struct Row {
        const char* what;
        std::filesystem::path socket;
        bool ended;
        UapiWait expected;
    };
    for (const auto& row :
         {Row{"no file, the program ended", folder.path() / "none.sock", true, UapiWait::ended},
          Row{"a file nobody listens on, the program ended", bound, true, UapiWait::ended},
          Row{"no file within the bound", folder.path() / "none.sock", false, UapiWait::timedOut},
          Row{"a file nobody listens on within the bound", bound, false, UapiWait::timedOut}}) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(awaitUapiListener(row.socket, 100ms, [&] { return row.ended; }), row.expected);
    }
    ::close(server);
}

}  // namespace
