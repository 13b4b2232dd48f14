// The blocks queued for a start wipe the caller's secrets once the start has read them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "helpertool/HelperConfig.h"
#include "helpertool/HelperEvents.h"
#include "helpertool/Paths.h"
#include "helpertool/Resolver.h"
#include "helpertool/Tools.h"
#include "helpertool/tunnels/QueuedStarts.h"
#include "helpertool/tunnels/TunnelChildren.h"
#include "platform/dispatch/DispatchQueue.h"
#include "testbed/TempDir.h"

namespace {

using namespace helpertool;
using namespace helpertool::tunnels;

class NoEvents : public HelperEvents {
public:
    void send(std::string_view, nlohmann::ordered_json) override {}
};

// Records what the start was handed, so the test sees the block's secrets reached it first.
class RecordingOpenVPN : public OpenVPNTunnel {
public:
    void start(const std::string& username, const std::string& password, const std::string& config,
               const std::function<void()>&) override {
        seen = username + "|" + password + "|" + config;
    }
    void stop() override {}
    bool isRunning() const override { return false; }
    std::string state() const override { return "disconnected"; }
    void clearLeftovers() override {}
    std::optional<std::string> interfaceName() const override { return std::nullopt; }

    std::string seen;
};

TEST(QueuedStarts, AnOpenVPNStartWipesTheCredentialsAndTheConfigurationOnceItRan) {
    const auto tunnel = std::make_shared<RecordingOpenVPN>();
    OpenVPNStart block(
        tunnel, [] {}, "user", "a password of some length", "client\n<key>\nsecret\n</key>\n");
    // As the queue holds it: behind a std::function, which keeps the block until it is destroyed.
    std::function<void()> queued = std::move(block);
    queued();
    EXPECT_EQ(tunnel->seen, "user|a password of some length|client\n<key>\nsecret\n</key>\n");
    const auto* held = queued.target<OpenVPNStart>();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->username, "");
    EXPECT_EQ(held->password, "");
    EXPECT_EQ(held->config, "");
}

// A refused start (this helper has no wireguard-go) still leaves no key in the block.
TEST(QueuedStarts, AWireguardStartWipesThePrivateAndPresharedKeysOnceItRan) {
    const testbed::TempDir folder;
    Paths paths;
    paths.root = folder.path();
    const auto config = parseHelperConfig("");
    ASSERT_TRUE(config.has_value()) << config.error();
    const Tools tools(*config);
    NoEvents events;
    Resolver resolver(paths, tools, events, [](const IPAddress&) { return std::optional<std::string>(); });
    // A refusal runs nothing on the queue.
    const auto tunnel =
        WireguardTunnel::create({.paths = paths, .tools = tools, .events = events, .resolver = resolver},
                                std::make_shared<TunnelChildren>(folder.path() / "tunnels"),
                                platform::DispatchQueue::serial("queued-starts-test"));
    helper::protocol::MLWireguardConfiguration configuration;
    configuration.privateKey = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
    configuration.address = "10.64.0.2/32";
    configuration.peers = std::vector<helper::protocol::MLWireguardPeer>{
        {.publicKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=",
         .allowedIPs = std::vector<std::string>{"0.0.0.0/0"},
         .endpoint = "192.0.2.1:51820",
         .persistentKeepAlive = 0,
         .presharedKey = "FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE="}};

    std::function<void()> queued = WireguardStart(
        tunnel, [] {}, configuration, "/usr/bin/wireguard-go");
    queued();
    const auto* held = queued.target<WireguardStart>();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->configuration.privateKey, "");
    ASSERT_TRUE(held->configuration.peers.has_value());
    EXPECT_EQ(held->configuration.peers->front().presharedKey, std::optional<std::string>(""));
    EXPECT_EQ(held->configuration.peers->front().publicKey, configuration.peers->front().publicKey);
}

}  // namespace
