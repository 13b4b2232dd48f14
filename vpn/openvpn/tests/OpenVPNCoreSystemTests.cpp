// The connection core over the real OpenVPN back-end, the real helper client and the helper
// program in the network test bed's client namespace, against the bed's OpenVPN servers on UDP
// and on TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "BedSuite.h"
#include "ConduxaFixture.h"
#include "SingleBackendProvider.h"
#include "helper/HelperCommunicator.h"
#include "tarnel/OpenVPNManager.h"
#include "testbed/NetworkBed.h"
#include "testbed/WaitFor.h"

namespace tarnel {
namespace {

using conduxa::testing::ScriptedServerSource;
using helpertool::testing::readText;
using partola::VPNProtocol;
using partola::testing::RecordingStatusObserver;
using tessary::VPNStatus;
using testbed::NetworkBed;
using namespace std::chrono_literals;

constexpr const char* kTunnelInterface = "tavtun0";

bool lastHeardIs(const RecordingStatusObserver& observer, std::size_t from, VPNStatus status) {
    const auto heard = observer.heardSince(from);
    return !heard.empty() && heard.back() == status;
}

// The helper client as the back-end sees it: every call goes to the real client, and each
// configuration text the back-end hands on is kept.
class RecordingOpenVPNControl : public helper::OpenVPNControl {
public:
    explicit RecordingOpenVPNControl(std::shared_ptr<helper::HelperCommunicator> client)
        : client_(std::move(client)) {}

    void startOpenVPNTunnel(const std::string& username, const std::string& password,
                            const std::string& config) override {
        configs.record(config);
        client_->startOpenVPNTunnel(username, password, config);
    }
    void stopOpenVPNTunnel() override { client_->stopOpenVPNTunnel(); }
    void refreshOpenVPNStatus() override { client_->refreshOpenVPNStatus(); }
    void addObserver(std::weak_ptr<helper::HelperOpenVPNLogObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue) override {
        client_->addObserver(std::move(observer), std::move(queue));
    }
    void removeObserver(const helper::HelperOpenVPNLogObserver* observer) override {
        client_->removeObserver(observer);
    }
    void addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue) override {
        client_->addObserver(std::move(observer), std::move(queue));
    }
    void removeObserver(const tessary::VPNStatusObserver* observer) override {
        client_->removeObserver(observer);
    }
    void on(const VPNStatus& status, std::function<void()> closure) override {
        client_->on(status, std::move(closure));
    }
    void indicateStatus() override { client_->indicateStatus(); }
    void removeAllObservers() override { client_->removeAllObservers(); }
    VPNStatus vpnStatus() const override { return client_->vpnStatus(); }
    std::uint64_t startsSent() const override { return client_->startsSent(); }
    void setVPNStatus(VPNStatus status) override { client_->setVPNStatus(status); }

    testbed::Recorder<std::string> configs;

private:
    const std::shared_ptr<helper::HelperCommunicator> client_;
};

// One bed with both OpenVPN servers and one helper program in its client namespace for the file;
// each test builds the connection core over the real back-end and the real helper client, and
// ends with no tunnel.
class OpenVPNCoreSystemTest : public helpertool::tunnels::testing::BedSuite<OpenVPNCoreSystemTest> {
public:
    static constexpr const char* kPrefix = "e12v";
    static NetworkBed::Options bedOptions() {
        return {.wireguardServer = false, .openvpnServer = true, .openvpnTcpServer = true};
    }

protected:
    // The connection core with the back-end for one protocol, and what its observer hears.
    struct Core {
        std::shared_ptr<conduxa::Conduxa> module;
        std::shared_ptr<RecordingStatusObserver> observer = RecordingStatusObserver::create();
    };

    void SetUp() override {
        BedSuite::SetUp();
        if (HasFatalFailure()) return;
        resolverBefore_ = readText(bed_->clientResolverFile());
        communicator_ = client_->communicator().shared_from_this();
        control_ = std::make_shared<RecordingOpenVPNControl>(communicator_);
        manager_ = OpenVPNManager::create(control_);
    }
    void TearDown() override {
        if (manager_ && !manager_->isDisconnected()) {
            communicator_->stopOpenVPNTunnel();
            EXPECT_TRUE(testbed::waitFor([&] { return manager_->isDisconnected() && !linkExists(); }));
        }
        // One-shots that never fired hold the core, which holds the back-end and its helper client.
        if (communicator_) {
            for (const auto status : platform::allCases<VPNStatus>()) communicator_->clear(status);
        }
    }

    Core makeCore(VPNProtocol protocol) {
        Core made;
        made.module = conduxa::Conduxa::configured([&](conduxa::Conduxa::Context& context) {
            context.gorvathProvider = source_;
            context.networkErrorHandler = tessary::NetworkErrorHandler::create();
            context.managerProvider =
                std::make_shared<conduxa::testing::SingleBackendProvider>(protocol, manager_);
            context.publicKeyProvider = std::make_shared<conduxa::testing::FixedPublicKey>();
        });
        made.module->addObserver(made.observer);
        return made;
    }

    // The bed's server as the backend would send it.
    static gorvath::VPNServer openvpnServer(VPNProtocol protocol, const std::string& config) {
        auto record = conduxa::testing::server("bed", std::string(partola::rawValue(protocol)),
                                               {NetworkBed::kServerAddress});
        record.username = NetworkBed::kOpenvpnUsername;
        record.password = NetworkBed::kOpenvpnPassword;
        record.config = config;
        return record;
    }

    // Starts and waits (bounded) until the observer hears connected after connecting.
    void connect(const Core& core, VPNProtocol protocol) {
        const auto heardBefore = core.observer->statuses.count();
        core.module->start(protocol, "bed");
        ASSERT_TRUE(testbed::waitFor(
            [&] {
                return manager_->isConnected() &&
                       lastHeardIs(*core.observer, heardBefore, VPNStatus::connected);
            },
            30s))
            << core.observer->line() << "\n"
            << logTail();
        const auto heard = core.observer->heardSince(heardBefore);
        EXPECT_NE(std::ranges::find(heard, VPNStatus::connecting), heard.end()) << core.observer->line();
    }

    // Stops with a completion: it runs once, then the observer hears disconnected, and the
    // tunnel and its DNS are gone.
    void stopCleanly(const Core& core) {
        testbed::Recorder<int> completions;
        const auto heardBefore = core.observer->statuses.count();
        core.module->stop([&] { completions.record(1); });
        ASSERT_TRUE(completions.waitForCount(1, 20s));
        EXPECT_TRUE(testbed::waitFor([&] {
            return lastHeardIs(*core.observer, heardBefore, VPNStatus::disconnected);
        })) << core.observer->line();
        EXPECT_EQ(completions.count(), 1u);
        EXPECT_TRUE(testbed::waitFor([&] { return !linkExists(); }));
        EXPECT_EQ(readText(bed_->clientResolverFile()), resolverBefore_);
    }

    // The end of the test's log, for a failure's message.
    std::string logTail() const {
        std::string text;
        for (const auto& line : logs_.lines("")) text += line + "\n";
        return text.substr(text.size() > 6000 ? text.size() - 6000 : 0);
    }

    bool pings(const char* address) const {
        return bed_->run(bed_->client(), {"ping", "-c1", "-W2", address}).has_value();
    }
    bool linkExists() const {
        return bed_->client().ip({"link", "show", "dev", kTunnelInterface}).has_value();
    }

    // The client connections a server of the bed has completed so far.
    static std::size_t serverConnections(const std::string& logName = "openvpn-server") {
        const auto log = bed_->daemonLog(logName);
        std::size_t count = 0;
        for (auto at = log.find("Peer Connection Initiated"); at != std::string::npos;
             at = log.find("Peer Connection Initiated", at + 1)) {
            ++count;
        }
        return count;
    }

    testbed::LogCapture logs_;
    conduxa::testing::ScriptedReachability network_;
    std::shared_ptr<ScriptedServerSource> source_ = std::make_shared<ScriptedServerSource>();
    std::shared_ptr<helper::HelperCommunicator> communicator_;
    std::shared_ptr<RecordingOpenVPNControl> control_;
    std::shared_ptr<OpenVPNManager> manager_;
    std::string resolverBefore_;
};

// Each transport reaches its own server: connecting, connected, a ping to the server's tunnel
// address, and a stop back to disconnected with nothing left.
TEST_F(OpenVPNCoreSystemTest, ConnectsOverUdpAndTcpAndStopsCleanly) {
    struct Row {
        VPNProtocol protocol;
        std::string config;
        const char* serverAddress;
        const char* serverLog;
        bool overTcp;
    };
    const Row rows[] = {
        {.protocol = VPNProtocol::udp,
         .config = bed_->openvpnClientConfig(),
         .serverAddress = NetworkBed::kOpenvpnServerAddress,
         .serverLog = "openvpn-server",
         .overTcp = false},
        {.protocol = VPNProtocol::tcp,
         .config = bed_->openvpnTcpClientConfig(),
         .serverAddress = NetworkBed::kOpenvpnTcpServerAddress,
         .serverLog = "openvpn-server-tcp",
         .overTcp = true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(partola::description(row.protocol));
        const auto fetches = source_->requested.count();
        const auto connections = serverConnections(row.serverLog);
        source_->answerAlways(openvpnServer(row.protocol, row.config));
        const auto made = makeCore(row.protocol);
        connect(made, row.protocol);
        if (HasFatalFailure()) return;
        ASSERT_EQ(source_->requested.count(), fetches + 1);
        EXPECT_EQ(std::holds_alternative<gorvath::TCPProtocol>(source_->requests().back().protocol),
                  row.overTcp);
        EXPECT_TRUE(testbed::waitFor([&] { return serverConnections(row.serverLog) == connections + 1; }))
            << bed_->daemonLog(row.serverLog);
        EXPECT_TRUE(pings(row.serverAddress));
        stopCleanly(made);
    }
}

// A guard entry that would smuggle a directive into a configuration root runs is left out before
// the helper sees the text; the helper's resolver gets the guard address and nothing of the rest.
TEST_F(OpenVPNCoreSystemTest, GuardDnsHandsTheHelperOnlyAddresses) {
    auto record = openvpnServer(VPNProtocol::udp, bed_->openvpnClientConfig());
    record.dnsGuard =
        std::vector<std::string>{"10.0.0.53", "1.1.1.1\nscript-security 2", "fd00::53", "dns.example"};
    source_->answerAlways(record);
    const auto made = makeCore(VPNProtocol::udp);
    made.module->setShouldEnableGuardDNS(true);
    connect(made, VPNProtocol::udp);
    if (HasFatalFailure()) return;

    ASSERT_EQ(control_->configs.count(), 1u);
    EXPECT_EQ(control_->configs.values().front(),
              bed_->openvpnClientConfig() + "\n dhcp-option DNS 10.0.0.53\n dhcp-option DNS fd00::53");
    // The guard addresses first, then the one the server pushes.
    const auto resolver = readText(bed_->clientResolverFile());
    std::vector<std::string> nameservers;
    std::istringstream lines(resolver);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("nameserver ")) nameservers.push_back(line.substr(11));
    }
    EXPECT_EQ(nameservers,
              (std::vector<std::string>{"10.0.0.53", "fd00::53", NetworkBed::kOpenvpnServerAddress}))
        << resolver;
    for (const char* hostile : {"1.1.1.1", "script-security", "dns.example"}) {
        EXPECT_EQ(resolver.find(hostile), std::string::npos) << hostile << " in\n" << resolver;
    }
    const auto skipped = logs_.lines("guard DNS entries");
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_NE(skipped.front().find("Skipped 2 "), std::string::npos) << skipped.front();
    EXPECT_EQ(skipped.front().find("dns.example"), std::string::npos) << skipped.front();

    stopCleanly(made);
}

// The back-end's own reconnect: disconnecting, then connected again over a new connection to
// the server, with the server record it holds (the core fetches nothing).
TEST_F(OpenVPNCoreSystemTest, ReconnectWhileConnectedComesBackOverASecondConnection) {
    const auto connectionsBefore = serverConnections();
    source_->answerAlways(openvpnServer(VPNProtocol::udp, bed_->openvpnClientConfig()));
    const auto made = makeCore(VPNProtocol::udp);
    connect(made, VPNProtocol::udp);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testbed::waitFor([&] { return serverConnections() == connectionsBefore + 1; }))
        << bed_->daemonLog("openvpn-server");
    const auto heardBefore = made.observer->statuses.count();

    manager_->reconnect();
    ASSERT_TRUE(testbed::waitFor(
        [&] {
            return serverConnections() == connectionsBefore + 2 && manager_->isConnected() &&
                   lastHeardIs(*made.observer, heardBefore, VPNStatus::connected);
        },
        30s))
        << made.observer->line() << "\n"
        << bed_->daemonLog("openvpn-server");
    const auto heard = made.observer->heardSince(heardBefore);
    const auto disconnecting = std::ranges::find(heard, VPNStatus::disconnecting);
    EXPECT_NE(disconnecting, heard.end()) << made.observer->line();
    EXPECT_NE(std::find(disconnecting, heard.end(), VPNStatus::connecting), heard.end())
        << made.observer->line();
    EXPECT_EQ(control_->configs.count(), 2u);
    EXPECT_EQ(source_->requested.count(), 1u);
    EXPECT_TRUE(pings(NetworkBed::kOpenvpnServerAddress));

    stopCleanly(made);
}

}  // namespace
}  // namespace tarnel
