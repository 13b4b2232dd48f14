#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BedSuite.h"
#include "ConduxaFixture.h"
#include "SingleBackendProvider.h"
#include "WireguardTestSupport.h"
#include "grelwin/WireguardManager.h"
#include "helper/HelperCommunicator.h"
#include "pelorin/BaseKey.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/dispatch/DispatchQueue.h"
#include "testbed/NetworkBed.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace grelwin {
namespace {

using conduxa::testing::ScriptedServerSource;
using partola::testing::RecordingStatusObserver;
using testbed::NetworkBed;
using tessary::VPNStatus;
using namespace std::chrono_literals;

// How long a tunnel may take to come up or go.
constexpr auto kBound = 15s;

// One bed with its WireGuard peer and one helper program in its client namespace for the file
// (the tunnels' bed suite); each test builds the connection core over the real back-end and the
// real helper client.
class WireguardSystemTest : public helpertool::tunnels::testing::BedSuite<WireguardSystemTest> {
public:
    static constexpr const char* kPrefix = "e12w";

protected:
    void SetUp() override {
        BedSuite::SetUp();
        if (HasFatalFailure()) return;
        rulesBefore_ = clientRules();
        routesBefore_ = clientRoutes();
        communicator_ = client_->communicator().shared_from_this();
        manager_ = WireguardManager::create(communicator_, keyProvider(), notifier_, probe());
        providerBackend_ = std::make_shared<conduxa::testing::SingleBackendProvider>(partola::VPNProtocol::wireguard, manager_);
        module_ = conduxa::Conduxa::configured([this](conduxa::Conduxa::Context& context) {
            context.gorvathProvider = source_;
            context.networkErrorHandler = tessary::NetworkErrorHandler::create();
            context.managerProvider = providerBackend_;
            context.publicKeyProvider = std::make_shared<conduxa::testing::FixedPublicKey>();
        });
        module_->addObserver(observer_);
    }
    void TearDown() override {
        if (manager_ && !manager_->isDisconnected()) {
            communicator_->stopWireguardTunnel();
            EXPECT_TRUE(testbed::waitFor([&] { return !linkExists(); }, kBound));
        }
        // One-shots that never fired hold the core, which holds the back-end and its helper client.
        if (communicator_) {
            for (const auto status : platform::allCases<VPNStatus>()) communicator_->clear(status);
        }
    }

    // The captive-portal probe of the recovery service: none by default.
    virtual std::shared_ptr<bedrune::Reachability> probe() { return nullptr; }

    static std::shared_ptr<pelorin::PrivateKeyProvidable> keyProvider() {
        const auto key = pelorin::BaseKey::fromBase64(bed_->wireguardClientPrivateKey());
        return std::make_shared<testing::FakeKeyProvider>(std::vector{pelorin::PrivateKey(*key)});
    }

    // The bed's peer as the backend would send it.
    static gorvath::VPNServer peer(const std::string& endpointHost) {
        auto record = conduxa::testing::server("bed", "wg");
        record.endpoint = endpointHost;
        record.port = NetworkBed::kWireguardPort;
        record.publicKey = bed_->wireguardServerPublicKey();
        record.address = std::string(NetworkBed::kWireguardClientAddress) + "," + NetworkBed::kWireguardClientAddress6;
        record.dns = std::vector<std::string>{NetworkBed::kWireguardServerAddress};
        return record;
    }

    std::string run(std::vector<std::string> command) const {
        const auto result = bed_->run(bed_->client(), std::move(command));
        return result ? *result : result.error();
    }
    bool pings(const char* address) const {
        return bed_->run(bed_->client(), {"ping", "-c1", "-W2", address}).has_value();
    }
    bool linkExists() const { return bed_->client().ip({"link", "show", "dev", interface_}).has_value(); }
    std::string clientRules() const { return run({"ip", "-4", "rule", "show"}) + run({"ip", "-6", "rule", "show"}); }
    // Without the kernel's link-local host routes: c0's appears whenever its address has passed
    // duplicate detection, which can be during a test.
    std::string clientRoutes() const {
        std::istringstream lines(run({"ip", "-4", "route", "show", "table", "all"}) +
                                 run({"ip", "-6", "route", "show", "table", "all"}));
        std::string routes;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("local fe80:", 0) != 0) routes += line + "\n";
        }
        return routes;
    }

    testbed::LogCapture logs_;
    conduxa::testing::ScriptedReachability network_;
    testing::FakeInterfaceNotifier notifier_;
    std::shared_ptr<ScriptedServerSource> source_ = std::make_shared<ScriptedServerSource>();
    std::shared_ptr<helper::HelperCommunicator> communicator_;
    std::shared_ptr<WireguardManager> manager_;
    std::shared_ptr<conduxa::testing::SingleBackendProvider> providerBackend_;
    std::shared_ptr<conduxa::Conduxa> module_;
    std::shared_ptr<RecordingStatusObserver> observer_ = RecordingStatusObserver::create();
    std::string rulesBefore_;
    std::string routesBefore_;
};

// Both endpoint forms reach the peer; while connected, nothing leaves for the IPv6 internet
// outside the tunnel, and a stop puts the client's routing back as it was.
TEST_F(WireguardSystemTest, ConnectsThroughTheCoreAndStopsCleanly) {
    for (const char* endpoint : {NetworkBed::kServerAddress, NetworkBed::kServerAddress6}) {
        SCOPED_TRACE(endpoint);
        observer_->statuses.values();
        const auto heardBefore = observer_->statuses.count();
        // The positive control: the IPv6 internet host answers outside any tunnel (once the bed's
        // fresh IPv6 addresses have left their duplicate-address check).
        ASSERT_TRUE(testbed::waitFor([&] { return pings(NetworkBed::kInternetHost6); }, kBound));

        source_->answerAlways(peer(endpoint));
        module_->start(partola::VPNProtocol::wireguard, "bed");
        ASSERT_TRUE(testbed::waitFor([&] { return manager_->isConnected(); }, kBound)) << observer_->line() << logs_.lines("").size();
        ASSERT_TRUE(testbed::waitFor([&] { return observer_->statuses.count() > heardBefore &&
                                           observer_->statuses.values().back() == VPNStatus::connected; }, kBound))
            << observer_->line();
        const auto heard = observer_->heardSince(heardBefore);
        EXPECT_NE(std::find(heard.begin(), heard.end(), VPNStatus::connecting), heard.end()) << observer_->line();
        EXPECT_TRUE(pings(NetworkBed::kWireguardServerAddress));

        ASSERT_TRUE(bed_->startCapture().has_value());
        pings(NetworkBed::kInternetHost6);
        const auto capture = bed_->stopCapture();
        ASSERT_TRUE(capture.has_value()) << capture.error();
        EXPECT_EQ(capture->counts.outsideTunnel, 0) << capture->text;
        EXPECT_EQ(capture->text.find(NetworkBed::kInternetHost6), std::string::npos) << capture->text;

        testbed::Recorder<VPNStatus> atCompletion;
        module_->stop([&] { atCompletion.record(communicator_->vpnStatus()); });
        ASSERT_TRUE(atCompletion.waitForCount(1, 15s));
        EXPECT_TRUE(testbed::waitFor([&] { return observer_->statuses.values().back() == VPNStatus::disconnected; }, kBound));
        EXPECT_EQ(atCompletion.count(), 1u);
        EXPECT_TRUE(testbed::waitFor([&] { return !linkExists(); }, kBound));
        EXPECT_EQ(clientRules(), rulesBefore_);
        EXPECT_EQ(clientRoutes(), routesBefore_);
    }
}

// The helper runs only its own wireguard-go, whatever the client names.
TEST_F(WireguardSystemTest, AForeignToolPathEndsDisconnectedWithNoInterface) {
    testbed::TempDir resources;
    std::filesystem::create_symlink("/usr/bin/wg", resources.path() / "wireguard-go");
    platform::ScopedMainBundle bundle(platform::Bundle::create({}, resources.path()));
    communicator_->setVPNStatus(VPNStatus::connecting);
    source_->answerAlways(peer(NetworkBed::kServerAddress));
    module_->start(partola::VPNProtocol::wireguard, "bed");
    ASSERT_TRUE(testbed::waitFor([&] { return source_->requested.count() == 1 && manager_->isDisconnected() &&
                                       observer_->statuses.count() > 0 &&
                                       observer_->statuses.values().back() == VPNStatus::disconnected; }, kBound))
        << observer_->line();
    EXPECT_FALSE(linkExists());
}

// The probe reads the network as lost, as it would with the client's default route gone, until
// the test gives the route back. It reports the loss once, at its start, before any tunnel runs:
// the recovery has nothing to recover then.
class WireguardRecoverySystemTest : public WireguardSystemTest {
protected:
    std::shared_ptr<bedrune::Reachability> probe() override { return lostNetwork_.probe; }

    testing::ScriptedProbe lostNetwork_{false};
};

// wireguard-go's own "Failed to send" lines travel through the helper program and the helper
// client to the counters, and the recovery asks the core to reconnect. With only the route gone,
// wireguard-go keeps sending through the interface it remembers for the peer until its first
// handshake retry (15 s after it stopped hearing back; the fourth failed initiation comes about
// 30 s after the route went); a firewall rule that refuses the tunnel's packets makes every data
// packet fail at once, so the send counter's ten failures come within the pings.
TEST_F(WireguardRecoverySystemTest, FailedSendsOfTheRealTunnelMakeTheCoreReconnect) {
    // The probe's report of its first reading runs on the main queue before this marker does.
    std::atomic<bool> reported = false;
    platform::DispatchQueue::main()->async([&] { reported = true; });
    ASSERT_TRUE(testbed::waitFor([&] { return reported.load(); }));
    // The recovery takes the report in on its own queue, and must have done so before the tunnel
    // is wanted: taken in later, the loss would be its reason in hand, outranking the failed
    // sends, and it would take the tunnel down to wait for a network the test gives back only
    // after the second request.
    ASSERT_EQ(manager_->recoverService()->recoverReason(), WireguardRecoverService::RecoverReason::empty);
    source_->answerAlways(peer(NetworkBed::kServerAddress));
    module_->start(partola::VPNProtocol::wireguard, "bed");
    ASSERT_TRUE(testbed::waitFor([&] { return manager_->isConnected(); }, kBound)) << observer_->line();
    ASSERT_EQ(source_->requested.count(), 1u);
    const auto delegate = manager_->recoverDelegate();
    ASSERT_TRUE(delegate);

    const auto route = run({"ip", "-4", "route", "show", "default"});
    ASSERT_NE(route.find("default"), std::string::npos) << route;
    ASSERT_TRUE(bed_->client().ip({"-4", "route", "del", "default"}).has_value());
    std::vector<std::string> restore{"-4", "route", "add"};
    std::istringstream words(route);
    for (std::string word; words >> word;) restore.push_back(word);

    const std::string table = std::string(kPrefix) + "_refuse";
    const std::string refuse = "add table inet " + table + "; add chain inet " + table +
                               " out { type filter hook output priority 0; }; add rule inet " + table +
                               " out udp dport " + std::to_string(NetworkBed::kWireguardPort) + " drop";
    ASSERT_EQ(run({"nft", refuse}), "");
    // Traffic into the tunnel whose packets cannot leave.
    bed_->run(bed_->client(),
              {"ping", "-c", "12", "-i", "0.05", "-W", "1", NetworkBed::kWireguardServerAddress});
    const bool refetched = source_->requested.waitForCount(2, 90s);
    EXPECT_EQ(run({"nft", "delete table inet " + table}), "");
    ASSERT_TRUE(bed_->client().ip(restore).has_value());
    lostNetwork_.change(true);
    // On failure: wireguard-go's lines about the peer and its errors (the first few failed sends
    // of their flood), and every line of the core, the back-end and the recovery, which say which
    // step stopped.
    ASSERT_TRUE(refetched) << observer_->line() << "\n" << [&] {
        std::string text;
        int failedSends = 0;
        for (const auto& line : logs_.lines("")) {
            const bool tools = line.find("WIREGUARD EVENT") != std::string::npos ||
                               line.find("DEBUG: (") != std::string::npos ||
                               line.find("ERROR: (") != std::string::npos;
            if (tools && line.find("peer(") == std::string::npos && line.find("ERROR") == std::string::npos)
                continue;
            if (line.find("Failed to send data packet") != std::string::npos && ++failedSends > 3) continue;
            text += line + "\n";
        }
        return text.substr(text.size() > 12000 ? text.size() - 12000 : 0);
    }();

    EXPECT_TRUE(testbed::waitFor([&] { return manager_->isConnected(); }, 30s)) << observer_->line();
    EXPECT_TRUE(pings(NetworkBed::kWireguardServerAddress));
}

}  // namespace
}  // namespace grelwin
