// The WireGuard tunnel against a stand-in wireguard-go that answers on its control socket with the
// handshake the test gives it, and a stand-in ip: the start's bound on a virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "helpertool/HelperConfig.h"
#include "helpertool/HelperEvents.h"
#include "helpertool/Paths.h"
#include "helpertool/Resolver.h"
#include "helpertool/Tools.h"
#include "helpertool/tunnels/TunnelSettings.h"
#include "helpertool/tunnels/WireguardTunnel.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace {

using namespace helpertool;
namespace wireguard_state = tunnels::wireguard_state;

class SentCallbacks : public HelperEvents {
public:
    void send(std::string_view selector, nlohmann::ordered_json arguments) override {
        sent.record(std::string(selector) + " " + arguments.dump());
    }
    testbed::Recorder<std::string> sent;
};

// Answers every request on the interface's control socket (a connect that only probes whether it
// listens gets nothing); a get reports the handshake time that
// the file named in HANDSHAKE holds, 0 (none) while there is no such file.
constexpr const char* kStandInWireguardGo = R"(#!/usr/bin/python3
import os, socket, sys
handshake = "HANDSHAKE"
os.makedirs("/var/run/wireguard", exist_ok=True)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind("/var/run/wireguard/" + sys.argv[-1] + ".sock")
server.listen(4)
while True:
    connection, _ = server.accept()
    request = b""
    while not request.endswith(b"\n\n"):
        received = connection.recv(4096)
        if not received:
            break
        request += received
    if not request.endswith(b"\n\n"):
        connection.close()
        continue
    seconds = open(handshake).read().strip() if os.path.exists(handshake) else "0"
    if request.startswith(b"get=1"):
        connection.sendall(("last_handshake_time_sec=" + seconds + "\nerrno=0\n\n").encode())
    else:
        connection.sendall(b"errno=0\n\n")
    connection.close()
)";

constexpr const char* kStandInIp = "#!/bin/sh\ncat > /dev/null\nexit 0\n";

std::filesystem::path writeProgram(const std::filesystem::path& path, std::string text) {
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// The tunnel under a temporary root, its programs stand-ins, its callbacks recorded. The
// allowed addresses leave the machine's src_valid_mark alone, and there is no DNS to set.
class StandInWireguard {
public:
    StandInWireguard() {
        std::string program = kStandInWireguardGo;
        program.replace(program.find("HANDSHAKE"), 9, handshakeFile_.string());
        writeProgram(wireguardGo_, program);
        std::filesystem::create_directories(paths_.privateFolder());
    }
    ~StandInWireguard() {
        queue_->async([tunnel = tunnel_] { tunnel->stop(); });
        queue_->sync([] {});
    }

    void start() {
        const helper::protocol::MLWireguardConfiguration configuration{
            .privateKey = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=",
            .listenPort = std::nullopt,
            .fwMark = std::nullopt,
            .peers =
                std::vector<helper::protocol::MLWireguardPeer>{
                    {.publicKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=",
                     .allowedIPs = std::vector<std::string>{"10.9.0.0/24"},
                     .endpoint = "127.0.0.1:51820",
                     .persistentKeepAlive = 25,
                     .presharedKey = std::nullopt}},
            .address = "10.9.0.2/32",
            .dns = std::nullopt};
        queue_->async([this, configuration] { tunnel_->start(configuration, wireguardGo_.string(), [] {}); });
        queue_->sync([] {});
    }
    // The peer answers from now on: wireguard-go reports a handshake just made.
    void answer() const {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        std::ofstream(handshakeFile_) << now.count() << "\n";
    }
    // Where the callback came among those sent; none when it did not.
    std::optional<std::ptrdiff_t> position(const std::string& callback) const {
        const auto sent = events_.sent.values();
        const auto found = std::ranges::find(sent, callback);
        if (found == sent.end()) return std::nullopt;
        return found - sent.begin();
    }
    std::string transcript() const { return ::testing::PrintToString(events_.sent.values()); }

    const tunnels::WireguardTunnel& tunnel() const { return *tunnel_; }
    const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }

private:
    const testbed::TempDir folder_;
    const std::filesystem::path wireguardGo_ = folder_.path() / "wireguard-go";
    const std::filesystem::path handshakeFile_ = folder_.path() / "handshake";
    // Under the temporary root before anything below takes a path from it.
    const Paths paths_{.root = folder_.path()};
    const HelperConfig config_ =
        *parseHelperConfig("wireguard_go=" + wireguardGo_.string() +
                           "\nip=" + writeProgram(folder_.path() / "ip", kStandInIp).string() +
                           "\nwireguard_interface=tavwgt" + std::to_string(::getpid()) + "\n");
    const Tools tools_{config_};
    SentCallbacks events_;
    Resolver resolver_{paths_, tools_, events_,
                       [](const IPAddress&) { return std::optional<std::string>(); }};
    const std::shared_ptr<platform::DispatchQueue> queue_ =
        platform::DispatchQueue::serial("wireguard-tunnel-test");
    const std::shared_ptr<tunnels::WireguardTunnel> tunnel_ = tunnels::WireguardTunnel::create(
        {.paths = paths_, .tools = tools_, .events = events_, .resolver = resolver_},
        std::make_shared<tunnels::TunnelChildren>(paths_.privateFolder() / "tunnels"), queue_);
};

const std::string kBoundFailure =
    "handleWireguardError:isFatal: [\"the server did not answer within 60 s\",true]";
const std::string kEnded = "handleWireguardStatus: [0]";

// A peer that never answers: the start ends at its bound, not a moment before, with a fatal error
// and then status 0. A peer that answers in the last second keeps the tunnel up past the bound.
TEST(WireguardTunnel, AStartWithoutAHandshakeEndsAtItsBound) {
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "the peer answers before the bound" : "the peer never answers");
        platform::ScopedVirtualClock clock;
        StandInWireguard subject;
        subject.start();
        clock.advance(tunnels::kDefaultTunnelStartBound - std::chrono::seconds(1));
        subject.queue()->sync([] {});
        EXPECT_EQ(subject.tunnel().state(), wireguard_state::connecting) << subject.transcript();
        if (answers) subject.answer();
        clock.advance(std::chrono::seconds(1));
        if (answers) {
            ASSERT_TRUE(testbed::waitFor([&] {
                return subject.tunnel().state() == wireguard_state::connected;
            })) << subject.transcript();
            clock.advance(tunnels::kDefaultTunnelStartBound);
            subject.queue()->sync([] {});
            EXPECT_EQ(subject.tunnel().state(), wireguard_state::connected) << subject.transcript();
            EXPECT_EQ(subject.position(kBoundFailure), std::nullopt) << subject.transcript();
            EXPECT_EQ(subject.position(kEnded), std::nullopt) << subject.transcript();
            continue;
        }
        ASSERT_TRUE(testbed::waitFor([&] { return subject.position(kEnded).has_value(); }))
            << subject.transcript();
        ASSERT_TRUE(subject.position(kBoundFailure).has_value()) << subject.transcript();
        EXPECT_LT(*subject.position(kBoundFailure), *subject.position(kEnded)) << subject.transcript();
        EXPECT_EQ(subject.tunnel().state(), wireguard_state::disconnected);
    }
}

}  // namespace
