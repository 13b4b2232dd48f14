/*
 * Runs the helper with a real wireguard-go in a test bed and checks whole tunnel lives: a normal
 * start and stop, refused starts, a killed wireguard-go, and a helper restarted after a crash.
 * Each test drives the helper through a client, waits for statuses, then looks at the system
 * itself: link, policy rules, routes, resolver file, src_valid_mark and pid file. The bed and
 * helper are shared, so a test has to end with that state restored or the next one starts from a
 * false baseline.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BedSuite.h"
#include "HelperInstance.h"
#include "TunnelClient.h"
#include "helpertool/tunnels/WireguardPlan.h"
#include "pelorin/BaseKey.h"
#include "platform/base/Hex.h"
#include "testbed/NetworkBed.h"

namespace {

using helpertool::testing::HelperInstance;
using helpertool::testing::readText;
using namespace helpertool::tunnels::testing;
using testbed::NetworkBed;
using tessary::VPNStatus;

// One bed and one helper in its client namespace for the file; each test ends with no tunnel.
class WireguardHelperTest : public BedSuite<WireguardHelperTest> {
public:
    static constexpr const char* kPrefix = "e11w";

protected:
    void SetUp() override {
        BedSuite::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it must be checked
        // here before the bed is used.
        if (HasFatalFailure()) return;
        // Taken before any start in this test, as the baseline that the resolver file must return
        // to.
        resolverBefore_ = readText(bed_->clientResolverFile());
        // The namespace's own value, which the tunnel sets to 1 and must put back.
        ASSERT_TRUE(
            bed_->run(bed_->client(), {"sysctl", "-qw", "net.ipv4.conf.all.src_valid_mark=0"}).has_value());
    }
    // Ends a tunnel that a test left up, whether by design or because an assertion returned early.
    // The client may be null if the set-up failed.
    void TearDown() override {
        if (client_ && client_->lastStatus() != 0) {
            client_->communicator().stopWireguardTunnel();
            EXPECT_TRUE(client_->awaitStatus(0));
        }
    }

    // A failed command gives its error text in place of output, so the reason appears in the
    // comparison that fails.
    std::string ipInClient(std::vector<std::string> arguments) const {
        std::vector<std::string> command{"ip"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto result = bed_->run(bed_->client(), command);
        return result ? *result : result.error();
    }
    bool linkExists() const { return bed_->client().ip({"link", "show", "dev", interface_}).has_value(); }
    std::string helperRules() const {
        std::string rules;
        for (const char* family : {"-4", "-6"}) {
            for (const auto& line : lines(ipInClient({family, "rule", "show"}))) {
                // Each line of "ip rule show" starts with the rule's priority, so this prefix
                // takes in 21820 to 21829 and leaves out the system's own rules at 0, 32766 and
                // 32767.
                if (line.starts_with("2182")) rules += line + "\n";
            }
        }
        return rules;
    }
    std::string tunnelRoutes() const {
        return ipInClient({"-4", "route", "show", "table", "51820"}) + ipInClient({"-6", "route", "show", "table", "51820"});
    }
    std::string srcValidMark() const {
        const auto value = bed_->run(bed_->client(), {"cat", "/proc/sys/net/ipv4/conf/all/src_valid_mark"});
        return value ? *value : value.error();
    }
    std::filesystem::path pidFile() const { return helper_->root() / "run/tavrin-helper/private/tunnels/wireguard-go.pid"; }

    // A final newline adds no empty last line, and empty text gives no lines at all.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) result.push_back(line);
        return result;
    }

    std::string resolverBefore_;
};

TEST_F(WireguardHelperTest, StartConnectsThroughTheTunnelAndStopLeavesNothingBehind) {
    // Capturing starts before the tunnel does, so packets sent while it is still being set up are
    // checked as well.
    ASSERT_TRUE(bed_->startCapture().has_value());
    client_->communicator().startWireguardTunnel(bedConfiguration(*bed_), "/usr/bin/wireguard-go");
    ASSERT_TRUE(client_->awaitStatus(1, std::chrono::seconds(10))) << client_->transcript();
    EXPECT_EQ(client_->statuses().front(), 2);

    EXPECT_TRUE(bed_->run(bed_->client(), {"ping", "-c1", "-W1", NetworkBed::kWireguardServerAddress}).has_value());
    EXPECT_TRUE(bed_->run(bed_->client(), {"ping", "-c1", "-W1", NetworkBed::kInternetHost}).has_value());
    // Position 0 means the tunnel's name server is the first thing in the file, not merely
    // somewhere in it.
    EXPECT_EQ(readText(bed_->clientResolverFile()).find("nameserver 10.201.0.1"), 0u);
    EXPECT_EQ(srcValidMark(), "1\n");
    const auto capture = bed_->stopCapture();
    ASSERT_TRUE(capture.has_value()) << capture.error();
    EXPECT_EQ(capture->counts.outsideTunnel, 0) << capture->text;
    int toServer = 0;
    for (const auto& line : lines(capture->text)) {
        // The capture writes the port after the address with a dot, as in 10.200.2.2.51820. Every
        // packet towards the server must be UDP to that port, and the count makes sure that a
        // capture without such packets does not pass.
        if (line.find(" > 10.200.2.2.") == std::string::npos) continue;
        ++toServer;
        EXPECT_NE(line.find(" > 10.200.2.2.51820: UDP"), std::string::npos) << line;
    }
    EXPECT_GT(toServer, 0) << capture->text;

    client_->communicator().stopWireguardTunnel();
    ASSERT_TRUE(client_->awaitStatus(0)) << client_->transcript();
    const auto statuses = client_->statuses();
    // A full run gives at least connecting, connected, disconnecting and disconnected: 2, 1, 4, 0.
    // The last but one must therefore be 4.
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses[statuses.size() - 2], 4);
    EXPECT_FALSE(linkExists());
    EXPECT_EQ(helperRules(), "");
    EXPECT_EQ(tunnelRoutes(), "");
    EXPECT_EQ(readText(bed_->clientResolverFile()), resolverBefore_);
    EXPECT_EQ(srcValidMark(), "0\n");
    EXPECT_FALSE(std::filesystem::exists(pidFile()));
}

TEST_F(WireguardHelperTest, RefusedStartsSendAFatalErrorAndStatusZeroAndRunNothing) {
    struct Case {
        const char* name;
        // Each case spoils one thing in an otherwise valid start, so the refusal can be put down
        // to that change. The lambdas capture nothing, which lets them convert to plain function
        // pointers.
        void (*change)(helper::MLWireguardConfiguration&, std::string& toolPath);
    };
    const Case cases[] = {
        {.name = "a foreign tool path",
         .change = [](helper::MLWireguardConfiguration&, std::string& tool) { tool = "/usr/bin/wg"; }},
        {.name = "no address",
         .change = [](helper::MLWireguardConfiguration& c, std::string&) { c.address.reset(); }},
        {.name = "a 31-byte key",
         .change = [](helper::MLWireguardConfiguration& c, std::string&) {
             // Two padding signs mean that the last group holds one byte; a 32-byte key ends with
             // a single one.
             c.privateKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==";
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new client for each case, because the count of fatal errors is not reset and the
        // status list must hold exactly one entry.
        auto client = TunnelClient::create(helper_->socket());
        auto configuration = bedConfiguration(*bed_);
        std::string tool = "/usr/bin/wireguard-go";
        test.change(configuration, tool);
        client->communicator().startWireguardTunnel(configuration, tool);
        ASSERT_TRUE(client->awaitFatalError()) << client->transcript();
        EXPECT_TRUE(client->awaitStatus(0)) << client->transcript();
        // A single 0 shows that the start was refused before any connecting status was sent.
        EXPECT_EQ(client->statuses(), std::vector<std::int64_t>{0}) << client->transcript();
        EXPECT_FALSE(std::filesystem::exists(pidFile()));
        EXPECT_FALSE(linkExists());
        EXPECT_EQ(runningWireguardGo(interface_), std::nullopt);
    }
}

TEST_F(WireguardHelperTest, TheKeyIsInNoCommandLineFileOrCallback) {
    client_->communicator().startWireguardTunnel(bedConfiguration(*bed_), "/usr/bin/wireguard-go");
    ASSERT_TRUE(client_->awaitStatus(1, std::chrono::seconds(10))) << client_->transcript();

    const std::string key = bed_->wireguardClientPrivateKey();
    const auto bytes = pelorin::BaseKey::fromBase64(key)->bytes();
    // The key is searched for in both forms it takes: base64, as the configuration carries it, and
    // lower-case hex, as the control socket request does. The tunnel is still up at this point, so
    // the running processes can be examined.
    const std::string hex = platform::hexEncode(std::span<const std::uint8_t>(bytes.data(), bytes.size()),
                                                platform::HexCase::lower);
    for (const auto& form : {key, hex}) {
        EXPECT_EQ(processHolding(form), std::nullopt);
        for (const auto& folder : {bed_->folder(), helper_->root()}) {
            EXPECT_EQ(fileHolding(folder, form), std::nullopt) << folder;
        }
        EXPECT_EQ(client_->transcript().find(form), std::string::npos);
    }
}

TEST_F(WireguardHelperTest, KilledWireguardGoEndsTheTunnelWithAFatalErrorAndCleanRoutes) {
    client_->communicator().startWireguardTunnel(bedConfiguration(*bed_), "/usr/bin/wireguard-go");
    ASSERT_TRUE(client_->awaitStatus(1, std::chrono::seconds(10))) << client_->transcript();
    const auto pid = std::stoi(readText(pidFile()));
    // Confirms that the recorded pid is this interface's wireguard-go before a signal is sent to
    // it.
    ASSERT_EQ(runningWireguardGo(interface_), pid);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    ASSERT_TRUE(client_->awaitStatus(0)) << client_->transcript();
    // SIGKILL is signal 9, which is the status reported here.
    EXPECT_NE(client_->transcript().find("error fatal: wireguard-go exited with status 9\n"), std::string::npos)
        << client_->transcript();
    EXPECT_EQ(helperRules(), "");
    EXPECT_EQ(tunnelRoutes(), "");
    EXPECT_FALSE(linkExists());
    EXPECT_EQ(readText(bed_->clientResolverFile()), resolverBefore_);
    EXPECT_EQ(srcValidMark(), "0\n");

    // A killed wireguard-go leaves its control socket; the next start is not fooled by it.
    client_->communicator().startWireguardTunnel(bedConfiguration(*bed_), "/usr/bin/wireguard-go");
    EXPECT_TRUE(client_->awaitStatus(1, std::chrono::seconds(10))) << client_->transcript();
}

// A helper killed with its tunnel up leaves wireguard-go, the link, rules, routes and the
// resolver change; its next start ends that wireguard-go (the bed reaps it) and removes the rest.
TEST_F(WireguardHelperTest, TheStartAfterACrashEndsTheLeftTunnel) {
    client_->communicator().startWireguardTunnel(bedConfiguration(*bed_), "/usr/bin/wireguard-go");
    ASSERT_TRUE(client_->awaitStatus(1, std::chrono::seconds(10))) << client_->transcript();
    const auto pid = std::stoi(readText(pidFile()));
    // A killed helper cannot clean up. The assertions that follow prove that the leftovers exist;
    // without them the checks after the restart could pass with nothing to remove.
    helper_->kill();
    ASSERT_EQ(runningWireguardGo(interface_), pid);
    ASSERT_TRUE(linkExists());
    ASSERT_EQ(srcValidMark(), "1\n");

    const auto restarted = helper_->restart();
    ASSERT_TRUE(restarted.has_value()) << restarted.error();
    EXPECT_TRUE(bed_->reapAdopted(pid));
    EXPECT_EQ(runningWireguardGo(interface_), std::nullopt);
    EXPECT_FALSE(linkExists());
    EXPECT_EQ(helperRules(), "");
    EXPECT_EQ(tunnelRoutes(), "");
    EXPECT_EQ(readText(bed_->clientResolverFile()), resolverBefore_);
    EXPECT_EQ(srcValidMark(), "0\n");
    EXPECT_FALSE(std::filesystem::exists(pidFile()));
}

// A recorded pid that now belongs to another program is left alone.
TEST_F(WireguardHelperTest, TheStartAfterACrashSparesAReusedPid) {
    // An unrelated sleep plays the program that now has the recorded pid.
    auto other = testbed::ChildProcess::spawn({.arguments = {"sleep", "60"}, .environment = testbed::environmentWith({})});
    ASSERT_TRUE(other.has_value()) << other.error();
    // The helper is stopped before the pid file is written, so it is the next start that finds the
    // record.
    ASSERT_TRUE(helper_->stop());
    std::filesystem::create_directories(pidFile().parent_path());
    // The temporary stream closes at the end of this statement, so the pid is on disk before the
    // helper restarts.
    std::ofstream(pidFile()) << other->pid() << "\n";
    ASSERT_TRUE(std::filesystem::exists(pidFile()));

    const auto restarted = helper_->restart();
    ASSERT_TRUE(restarted.has_value()) << restarted.error();
    EXPECT_FALSE(other->hasExited());
    // The stale record goes even though the process it names is spared.
    EXPECT_FALSE(std::filesystem::exists(pidFile()));
    EXPECT_TRUE(other->stop(std::chrono::seconds(5)));
}

}  // namespace
