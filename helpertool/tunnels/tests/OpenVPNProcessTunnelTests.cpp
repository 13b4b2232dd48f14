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
#include "platform/dispatch/DispatchQueue.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"

namespace {

using namespace helpertool;

class RecordedEvents : public HelperEvents {
public:
    void send(std::string_view selector, nlohmann::ordered_json arguments) override {
        sent.record(std::string(selector) + " " + arguments.dump());
    }
    testbed::Recorder<std::string> sent;
};

// Answers the first hold, then ends at once; a process it leaves behind says the last line half a
// second later on the management socket and closes it.
constexpr const char* kLateWordOpenVPN = R"(#!/usr/bin/python3
import os, socket, sys, time
path = sys.argv[sys.argv.index("--management") + 1]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(1)
connection, _ = server.accept()
connection.sendall(b">HOLD:Waiting for hold release:0\r\n")
connection.recv(4096)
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

// Stops on its options before it ever opens the management socket.
constexpr const char* kRefusingOpenVPN = R"(#!/bin/sh
echo "Options error: Unrecognized option or missing or extra parameter(s) in client.conf:1"
exit 1
)";

// What the allowlist passes: a TLS client with its CA.
constexpr const char* kConfig =
    "client\nauth-user-pass\n<ca>\n-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----\n</ca>\n";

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
        const testbed::TempDir folder;
        const auto program = folder.path() / "openvpn";
        std::ofstream(program) << standIn.program;
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        Paths paths;
        paths.root = folder.path();
        std::filesystem::create_directories(paths.privateFolder());
        auto config = parseHelperConfig("openvpn=" + program.string() + "\n");
        ASSERT_TRUE(config.has_value()) << config.error();
        const Tools tools(*config);
        RecordedEvents events;
        Resolver resolver(paths, tools, events,
                          [](const IPAddress&) { return std::optional<std::string>(); });
        const auto queue = platform::DispatchQueue::serial("openvpn-tunnel-test");
        const auto children = std::make_shared<tunnels::TunnelChildren>(paths.privateFolder() / "tunnels");
        const auto tunnel = tunnels::OpenVPNProcessTunnel::create(
            {.paths = paths, .tools = tools, .events = events, .resolver = resolver}, children, queue);

        queue->async([&] { tunnel->start("user", "password", kConfig, [] {}); });
        const std::string disconnected = "handleOpenVPNEvent:withMessage: [\"disconnected\",null]";
        const auto heard = [&] { return std::ranges::count(events.sent.values(), disconnected) > 0; };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (auto count = events.sent.count(); !heard() && std::chrono::steady_clock::now() < deadline;
             count = events.sent.count()) {
            events.sent.waitForCount(count + 1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    deadline - std::chrono::steady_clock::now()));
        }
        const auto sent = events.sent.values();
        const auto failed = std::ranges::find(sent, standIn.lastWord);
        const auto ended = std::ranges::find(sent, disconnected);
        ASSERT_NE(ended, sent.end()) << ::testing::PrintToString(sent);
        EXPECT_LT(failed - sent.begin(), ended - sent.begin()) << ::testing::PrintToString(sent);
        EXPECT_EQ(tunnel->state(), "disconnected");
        queue->sync([] {});
    }
}

}  // namespace
