// The OpenVPN tunnel against stand-in openvpn programs that end by themselves: what they said
// last must reach the clients before "disconnected".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "helpertool/HelperConfig.h"
#include "helpertool/HelperEvents.h"
#include "helpertool/Paths.h"
#include "helpertool/Resolver.h"
#include "helpertool/Tools.h"
#include "helpertool/tunnels/OpenVPNProcessTunnel.h"
#include "helpertool/tunnels/TunnelSettings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace {

using namespace helpertool;

class RecordedEvents : public HelperEvents {
public:
    void send(std::string_view selector, nlohmann::ordered_json arguments) override {
        sent.record(std::string(selector) + " " + arguments.dump());
    }
    testbed::Recorder<std::string> sent;
};

// A stand-in's opening: it listens where the tunnel's management socket is and answers the first
// hold.
#define TAVRIN_HOLD_ANSWERED                                       \
    "#!/usr/bin/python3\n"                                         \
    "import os, socket, sys, time\n"                               \
    "path = sys.argv[sys.argv.index(\"--management\") + 1]\n"      \
    "server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n" \
    "server.bind(path)\n"                                          \
    "server.listen(1)\n"                                           \
    "connection, _ = server.accept()\n"                            \
    "connection.sendall(b\">HOLD:Waiting for hold release:0\\r\\n\")\n"

// Ends at once after the hold; a process it leaves behind says the last line half a second later
// on the management socket and closes it.
constexpr const char* kLateWordOpenVPN = TAVRIN_HOLD_ANSWERED R"(connection.recv(4096)
if os.fork() == 0:
    null = os.open("/dev/null", os.O_RDWR)
    for descriptor in (0, 1, 2):
        os.dup2(null, descriptor)
    time.sleep(0.5)
    connection.sendall(b">PASSWORD:Verification Failed: 'Auth'\r\n")
    connection.close()
    os._exit(0)
os._exit(0)
)";

// Waits after the hold without ever connecting (a server it cannot reach) until told to stop.
constexpr const char* kNeverConnectingOpenVPN = TAVRIN_HOLD_ANSWERED R"(while True:
    received = connection.recv(4096)
    if not received or b"signal SIGTERM" in received:
        sys.exit(0)
)";

#undef TAVRIN_HOLD_ANSWERED

// Stops on its options before it ever opens the management socket.
constexpr const char* kRefusingOpenVPN = R"(#!/bin/sh
echo "Options error: Unrecognized option or missing or extra parameter(s) in client.conf:1"
exit 1
)";

// What the allowlist passes: a TLS client with its CA.
constexpr const char* kConfig =
    "client\nauth-user-pass\n<ca>\n-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----\n</ca>\n";

const std::string kDisconnected = "handleOpenVPNEvent:withMessage: [\"disconnected\",null]";

// The tunnel on a stand-in openvpn program, under a temporary root, with its callbacks recorded.
class StandInTunnel {
public:
    explicit StandInTunnel(const char* program) {
        std::ofstream(programPath_) << program;
        std::filesystem::permissions(programPath_, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(paths_.privateFolder());
    }

    // Starts it on the tunnels' queue and waits until the start has run.
    void start() {
        queue_->async([this] { tunnel_->start("user", "password", kConfig, [] {}); });
        queue_->sync([] {});
    }
    bool heardTheEnd() const { return std::ranges::count(events_.sent.values(), kDisconnected) > 0; }
    // Whether `word` came, and came before "disconnected".
    ::testing::AssertionResult cameBeforeTheEnd(const std::string& word) const {
        const auto sent = events_.sent.values();
        const auto said = std::ranges::find(sent, word);
        const auto ended = std::ranges::find(sent, kDisconnected);
        if (said == sent.end() || ended == sent.end() || said > ended) {
            return ::testing::AssertionFailure() << ::testing::PrintToString(sent);
        }
        return ::testing::AssertionSuccess();
    }

    const RecordedEvents& events() const { return events_; }
    tunnels::OpenVPNProcessTunnel& tunnel() const { return *tunnel_; }
    const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }

private:
    const testbed::TempDir folder_;
    const std::filesystem::path programPath_ = folder_.path() / "openvpn";
    // Under the temporary root before anything below takes a path from it: the tunnel's children
    // folder is never the machine's own.
    const Paths paths_{.root = folder_.path()};
    const HelperConfig config_ = *parseHelperConfig("openvpn=" + programPath_.string() + "\n");
    const Tools tools_{config_};
    RecordedEvents events_;
    Resolver resolver_{paths_, tools_, events_,
                       [](const IPAddress&) { return std::optional<std::string>(); }};
    const std::shared_ptr<platform::DispatchQueue> queue_ =
        platform::DispatchQueue::serial("openvpn-tunnel-test");
    const std::shared_ptr<tunnels::OpenVPNProcessTunnel> tunnel_ = tunnels::OpenVPNProcessTunnel::create(
        {.paths = paths_, .tools = tools_, .events = events_, .resolver = resolver_},
        std::make_shared<tunnels::TunnelChildren>(paths_.privateFolder() / "tunnels"), queue_);
};

struct StandIn {
    const char* what;
    const char* program;
    std::string lastWord;  // the callback that must come before "disconnected"
};

TEST(OpenVPNProcessTunnel, ReportsWhatAnOpenVPNThatEndedSaidLast) {
    for (const auto& standIn : {
             StandIn{.what = "a management line after the process ended (a busy machine's AUTH_FAILED)",
            .program = kLateWordOpenVPN,
            .lastWord = "handleOpenVPNError:isFatal:withMessage: "
                        "[\"AUTH_FAILED\",true,\">PASSWORD:Verification Failed: 'Auth'\"]"},
             StandIn{.what = "output before any management socket",
             .program = kRefusingOpenVPN,
             .lastWord = "handleOpenVPNEvent:withMessage: [\"log\",\"Options error: Unrecognized option or "
                         "missing or extra parameter(s) in client.conf:1\"]"},
         }) {
        SCOPED_TRACE(standIn.what);
        StandInTunnel subject(standIn.program);
        subject.start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (auto count = subject.events().sent.count();
             !subject.heardTheEnd() && std::chrono::steady_clock::now() < deadline;
             count = subject.events().sent.count()) {
            subject.events().sent.waitForCount(count + 1,
                                               std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   deadline - std::chrono::steady_clock::now()));
        }
        EXPECT_TRUE(subject.cameBeforeTheEnd(standIn.lastWord));
        EXPECT_EQ(subject.tunnel().state(), "disconnected");
        subject.queue()->sync([] {});
    }
}

// A server that never answers: the start ends at its bound with a fatal error, then "disconnected",
// and not a moment before.
TEST(OpenVPNProcessTunnel, AStartThatNeverConnectsEndsAtItsBound) {
    platform::ScopedVirtualClock clock;
    StandInTunnel subject(kNeverConnectingOpenVPN);
    subject.start();
    clock.advance(tunnels::kDefaultTunnelStartBound - std::chrono::seconds(1));
    subject.queue()->sync([] {});
    EXPECT_EQ(subject.tunnel().state(), "connecting");
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(testbed::waitFor([&] { return subject.heardTheEnd(); }))
        << ::testing::PrintToString(subject.events().sent.values());
    EXPECT_TRUE(subject.cameBeforeTheEnd(
        "handleOpenVPNError:isFatal:withMessage: [\"the server did not answer within 60 s\",true,null]"));
    EXPECT_EQ(subject.tunnel().state(), "disconnected");
    subject.queue()->sync([] {});
}

}  // namespace
