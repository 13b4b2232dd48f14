#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "testbed/HttpTestServer.h"

namespace {

using namespace std::chrono_literals;

// A client that keeps its connection after one answer, as a pooling HTTP client does.
class KeptConnection {
public:
    explicit KeptConnection(int port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~KeptConnection() { ::close(socket_); }

    // Sends a request and reads until the end of the answer's headers (the answer has no body).
    std::string ask(const std::string& path) {
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
        if (!connected_ || ::send(socket_, request.data(), request.size(), MSG_NOSIGNAL) < 0) return {};
        std::string answer;
        char chunk[512];
        while (answer.find("\r\n\r\n") == std::string::npos) {
            const ssize_t count = ::recv(socket_, chunk, sizeof(chunk), 0);
            if (count <= 0) break;
            answer.append(chunk, static_cast<std::size_t>(count));
        }
        return answer;
    }

    // True when the server closed its end within the bound.
    bool closedByTheServer(std::chrono::milliseconds bound) {
        pollfd entry{socket_, POLLIN, 0};
        char byte = 0;
        return ::poll(&entry, 1, static_cast<int>(bound.count())) == 1 && ::recv(socket_, &byte, 1, 0) == 0;
    }

private:
    int socket_;
    bool connected_ = false;
};

// A stopped server ends its kept connections instead of waiting out their keep-alive time (5 s
// in cpp-httplib), which every test that used a server paid at its end.
TEST(TestServerTest, StopEndsKeptConnectionsAtOnce) {
    auto server = std::make_unique<testbed::HttpTestServer>();
    server->on("GET", "/kept",
               [](const testbed::RecordedRequest&) { return testbed::TestResponse{.status = 204}; });
    KeptConnection client(server->port());
    ASSERT_NE(client.ask("/kept").find(" 204 "), std::string::npos);

    auto stopped = std::async(std::launch::async, [&server] { server.reset(); });
    // Well below the keep-alive time: the stop does not wait for it.
    EXPECT_EQ(stopped.wait_for(2s), std::future_status::ready) << "the stop waited for the kept connection";
    EXPECT_TRUE(client.closedByTheServer(2s));
    stopped.wait();
}

}  // namespace
