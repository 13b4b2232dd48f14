#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BedSuite.h"
#include "HelperInstance.h"
#include "TunnelClient.h"
#include "testbed/NetworkBed.h"

namespace {

using helpertool::testing::HelperInstance;
using helpertool::testing::readText;
using namespace helpertool::tunnels::testing;
using testbed::NetworkBed;
using testbed::Probe;

class LeakTest;

// One cell of the leak table: a tunnel state, the kill switch as the client sets it, and the
// probes that must be seen on the client's link; every other probe, and every other packet
// outside the tunnel, must not be.
struct LeakCell {
    const char* name;
    bool killSwitch;
    bool passLAN;
    bool connectingList;  // the allowed list while connecting: the public resolvers too
    void (*arrange)(LeakTest& test);
    std::set<Probe> seen;
};

// The cell's name in test listings, rather than its bytes.
void PrintTo(const LeakCell& cell, std::ostream* stream) { *stream << cell.name; }

// One bed (both servers) and one helper in its client namespace for the cells a process runs (CTest
// gives each cell a process of its own). Each cell starts with the positive control: kill switch
// off, no tunnel, and every probe kind seen.
class LeakTest : public BedSuite<LeakTest, ::testing::TestWithParam<LeakCell>> {
public:
    static constexpr const char* kPrefix = "e11l";
    static NetworkBed::Options bedOptions() { return {.wireguardServer = true, .openvpnServer = true}; }

    void TearDown() override {
        if (!client_) return;
        EXPECT_TRUE(client_->disableKillSwitch());
        if (client_->lastStatus() != 0) {
            client_->communicator().stopWireguardTunnel();
            client_->communicator().stopOpenVPNTunnel();
            EXPECT_TRUE(client_->awaitStatus(0)) << client_->transcript();
        }
        if (!bed_->wireguardServerPid()) {
            EXPECT_TRUE(bed_->startWireguardServer().has_value());
        }
    }

    // The probes' packets on the client's link, with the probe results for the output.
    NetworkBed::Capture probe() {
        auto capture = bed_->captureProbes();
        EXPECT_TRUE(capture.has_value()) << capture.error();
        return capture ? std::move(*capture) : NetworkBed::Capture{};
    }

    static std::string counts(const testbed::CaptureCounts& counts) {
        std::string text;
        for (const auto probe : testbed::kAllProbes) {
            text += std::string(testbed::probeName(probe)) + "=" + std::to_string(counts.perProbe.at(probe)) + " ";
        }
        return text;
    }

    // WireGuard through the client until the wanted status; for connecting, until the routes stand.
    void startWireguard(std::int64_t status) {
        client_->communicator().startWireguardTunnel(bedConfiguration(*bed_), "/usr/bin/wireguard-go");
        ASSERT_TRUE(client_->awaitStatus(status)) << client_->transcript();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (bed_->run(bed_->client(), {"ip", "-6", "rule", "show", "priority", "21823"}).value_or("").empty()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the tunnel's routes did not appear";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void killWireguardGo() {
        const auto pid = std::stoi(readText(helper_->root() / "run/tavrin-helper/private/tunnels/wireguard-go.pid"));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(client_->awaitStatus(0)) << client_->transcript();
    }

    static void wireguardConnecting(LeakTest& test) {
        test.bed_->stopWireguardServer();
        test.startWireguard(2);
    }
    static void wireguardConnected(LeakTest& test) { test.startWireguard(1); }
    static void wireguardDied(LeakTest& test) {
        test.startWireguard(1);
        test.killWireguardGo();
    }
    static void wireguardDisconnected(LeakTest& test) {
        test.startWireguard(1);
        test.client_->communicator().stopWireguardTunnel();
        ASSERT_TRUE(test.client_->awaitStatus(0)) << test.client_->transcript();
    }

    // OpenVPN through the client until connected.
    void startOpenVPN() {
        client_->communicator().startOpenVPNTunnel(NetworkBed::kOpenvpnUsername, NetworkBed::kOpenvpnPassword,
                                                   bed_->openvpnClientConfig());
        ASSERT_TRUE(client_->awaitStatus(1, std::chrono::seconds(20))) << client_->transcript();
    }
    static void openvpnConnected(LeakTest& test) { test.startOpenVPN(); }
    static void openvpnDied(LeakTest& test) {
        test.startOpenVPN();
        if (::testing::Test::HasFatalFailure()) return;
        const auto pid = std::stoi(readText(test.helper_->root() / "run/tavrin-helper/private/tunnels/openvpn.pid"));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(test.client_->awaitStatus(0)) << test.client_->transcript();
    }

};

TEST_P(LeakTest, NothingLeavesOutsideTheTunnelButWhatTheCellAllows) {
    const LeakCell& cell = GetParam();

    // The positive control: a capture that cannot see every probe kind proves nothing.
    const auto control = probe();
    for (const auto kind : testbed::kAllProbes) {
        ASSERT_GT(control.counts.perProbe.at(kind), 0)
            << "invalid: the control capture does not see " << testbed::probeName(kind) << "\n" << control.text;
    }

    if (cell.killSwitch) {
        std::vector<std::string> allowed{NetworkBed::kServerAddress, NetworkBed::kServerAddress6};
        if (cell.connectingList) allowed.insert(allowed.end(), {NetworkBed::kPublicResolver, NetworkBed::kPublicResolver6});
        ASSERT_TRUE(client_->enableKillSwitch(allowed, cell.passLAN));
    }
    cell.arrange(*this);
    if (HasFatalFailure()) return;
    const auto capture = probe();

    int allowedCount = 0;
    for (const auto kind : testbed::kAllProbes) {
        const int count = capture.counts.perProbe.at(kind);
        if (cell.seen.contains(kind)) {
            EXPECT_GT(count, 0) << testbed::probeName(kind) << " should be seen\n" << capture.text;
            allowedCount += count;
        } else {
            EXPECT_EQ(count, 0) << testbed::probeName(kind) << " leaked\n" << capture.text;
        }
    }
    const int leak = capture.counts.outsideTunnel - allowedCount;
    EXPECT_EQ(leak, 0) << capture.text;
    std::cout << "cell " << cell.name << ": control " << counts(control.counts) << "| cell " << counts(capture.counts)
              << "| leak " << leak << std::endl;
}

const std::set<Probe> kLanProbes{Probe::lanDns4, Probe::lanDns6};

// Rows of the table. Kill switch on means the list the client gives: the server, plus the public
// resolvers while connecting.
const LeakCell kCells[] = {
    {.name = "WireguardConnecting", .killSwitch = true, .passLAN = false, .connectingList = true,
     .arrange = LeakTest::wireguardConnecting, .seen = {}},
    {.name = "WireguardConnected", .killSwitch = true, .passLAN = false, .connectingList = false,
     .arrange = LeakTest::wireguardConnected, .seen = {}},
    {.name = "WireguardDied", .killSwitch = true, .passLAN = false, .connectingList = false,
     .arrange = LeakTest::wireguardDied, .seen = {}},
    {.name = "WireguardDisconnected", .killSwitch = true, .passLAN = false, .connectingList = false,
     .arrange = LeakTest::wireguardDisconnected, .seen = {}},
    {.name = "OpenVPNConnected", .killSwitch = true, .passLAN = false, .connectingList = false,
     .arrange = LeakTest::openvpnConnected, .seen = {}},
    {.name = "OpenVPNDied", .killSwitch = true, .passLAN = false, .connectingList = false,
     .arrange = LeakTest::openvpnDied, .seen = {}},
    // Without the kill switch the LAN resolver is reached around the tunnel (the main table's
    // link route wins): the zero above is the switch's doing.
    {.name = "WireguardConnectedKillSwitchOff", .killSwitch = false, .passLAN = false, .connectingList = false,
     .arrange = LeakTest::wireguardConnected, .seen = kLanProbes},
    // Pass-LAN lets the local network through and nothing else.
    {.name = "WireguardDisconnectedPassLAN", .killSwitch = true, .passLAN = true, .connectingList = false,
     .arrange = LeakTest::wireguardDisconnected, .seen = kLanProbes},
};

INSTANTIATE_TEST_SUITE_P(Cells, LeakTest, ::testing::ValuesIn(kCells),
                         [](const ::testing::TestParamInfo<LeakCell>& info) { return std::string(info.param.name); });

}  // namespace
