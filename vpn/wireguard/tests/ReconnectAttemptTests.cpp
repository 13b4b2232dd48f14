// A change of protocol while connected, over the connection core, the real back-ends and the real
// helper client on a fake helper: the old tunnel's end and the new attempt's reports reach the
// core's observers apart, each with the attempt it belongs to.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ConduxaFixture.h"
#include "ProtocolBackendProvider.h"
#include "WireguardTestSupport.h"
#include "conduxa/Conduxa.h"
#include "grelwin/WireguardManager.h"
#include "helper/HelperCommunicator.h"
#include "helper/protocol/Selectors.h"
#include "helper_testing/FakeHelper.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "tarnel/OpenVPNManager.h"
#include "testbed/LogCapture.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace conduxa {
namespace {

using partola::VPNProtocol;
using tessary::VPNStatus;
using Json = nlohmann::ordered_json;
namespace commands = helper::protocol::commands;

struct Reported {
    VPNStatus status;
    std::uint64_t attempt;
};

class AttemptRecorder : public tessary::VPNStatusObserver {
public:
    void vpnStatusDidChange(VPNStatus status) override { reports.record({status, 0}); }
    void vpnAttemptStatusDidChange(VPNStatus status, std::uint64_t attempt) override {
        reports.record({status, attempt});
    }
    testbed::Recorder<Reported> reports;
};

// As the application's: the two helper back-ends share one helper client, so a back-end reaching
// connecting has no other helper back-end stopped (that stop would speak for the new tunnel).
class ApplicationBackends : public testing::ProtocolBackendProvider {
public:
    void stopManagers(VPNProtocol) override {}
};

struct ReconnectAttemptTest : ::testing::Test {
    ReconnectAttemptTest() {
        std::filesystem::create_symlink("/usr/bin/wireguard-go", tools_.path() / "wireguard-go");
        wireguard = grelwin::WireguardManager::create(
            communicator,
            std::make_shared<grelwin::testing::FakeKeyProvider>(std::vector{grelwin::testing::newKey()}),
            notifier, nullptr);
        provider->backends = {{VPNProtocol::wireguard, wireguard},
                              {VPNProtocol::udp, tarnel::OpenVPNManager::create(communicator)}};
        source->answerEach([](const std::string& region) {
            auto server = testing::server(region, region, {"192.0.2.1"}, "198.51.100.4");
            server.username = "user";
            server.password = "pass";
            server.config = "client\nremote 198.51.100.4 1194";
            server.publicKey = "c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE=";
            server.address = "10.64.12.7/32";
            server.port = 51820;
            return server;
        });
        module = Conduxa::configured([this](Conduxa::Context& context) {
            context.gorvathProvider = source;
            context.networkErrorHandler = tessary::NetworkErrorHandler::create();
            context.managerProvider = provider;
            context.publicKeyProvider = std::make_shared<testing::FixedPublicKey>();
        });
        module->addObserver(observer);
    }
    ~ReconnectAttemptTest() override {
        // One-shots that never fired hold the core, which holds the provider.
        for (const auto status : platform::allCases<VPNStatus>()) communicator->clear(status);
        provider->backends.clear();
    }

    bool helperHeard(std::string_view selector) const {
        return testbed::waitFor([&] {
            for (const auto& call : helper.calls().values()) {
                if (call.selector == selector) return true;
            }
            return false;
        });
    }
    std::vector<Reported> reportsOnceSettledAt(std::size_t count) const {
        EXPECT_TRUE(observer->reports.waitForCount(count));
        return observer->reports.values();
    }

    testbed::LogCapture log;
    testing::ScriptedReachability network;
    testbed::TempDir tools_;
    platform::ScopedMainBundle bundle{platform::Bundle::create({}, tools_.path())};
    helper::testing::FakeHelper helper;
    std::shared_ptr<helper::HelperCommunicator> communicator =
        helper::HelperCommunicator::create("com.tavrin.macos.helper", {.socketPath = helper.socket(),
                                                                       .helperCopy = std::nullopt,
                                                                       .root = std::nullopt,
                                                                       .createElevator = nullptr});
    grelwin::testing::FakeInterfaceNotifier notifier;
    std::shared_ptr<grelwin::WireguardManager> wireguard;
    std::shared_ptr<ApplicationBackends> provider = std::make_shared<ApplicationBackends>();
    std::shared_ptr<testing::ScriptedServerSource> source = std::make_shared<testing::ScriptedServerSource>();
    std::shared_ptr<Conduxa> module;
    std::shared_ptr<AttemptRecorder> observer = std::make_shared<AttemptRecorder>();
};

// WireGuard is up; the user picks OpenVPN, whose start fails. The helper reports the old tunnel's
// end before the stop's completion starts the next attempt: that end is heard, as the old attempt's,
// and the failure as the new one's.
TEST_F(ReconnectAttemptTest, AProtocolChangeTellsTheOldTunnelsEndFromTheNewAttemptsFailure) {
    module->start(VPNProtocol::wireguard, "wg");
    ASSERT_TRUE(helperHeard(commands::startWireguardTunnel));
    helper.send("handleWireguardStatus:", Json::array({1}));  // connected
    auto reports = reportsOnceSettledAt(2);
    ASSERT_EQ(reports.back().status, VPNStatus::connected);
    const auto first = reports.back().attempt;

    module->start(VPNProtocol::udp, "udp");
    ASSERT_TRUE(helperHeard(commands::stopWireguardTunnel));
    helper.send("handleWireguardStatus:", Json::array({0}));  // the old tunnel is down
    ASSERT_TRUE(helperHeard(commands::startOpenVPNTunnel));
    helper.send("handleOpenVPNEvent:withMessage:", Json::array({"connecting", nullptr}));
    helper.send("handleOpenVPNEvent:withMessage:", Json::array({"disconnected", nullptr}));

    reports = reportsOnceSettledAt(6);
    ASSERT_EQ(reports.size(), 6u);
    const std::vector<std::pair<VPNStatus, bool>> expected = {
        {VPNStatus::connecting, false},   {VPNStatus::connected, false}, {VPNStatus::disconnecting, false},
        {VPNStatus::disconnected, false}, {VPNStatus::connecting, true}, {VPNStatus::disconnected, true}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].status, expected[i].first);
        if (expected[i].second) {
            EXPECT_GT(reports[i].attempt, first);
            EXPECT_EQ(reports[i].attempt, reports[4].attempt);
        } else {
            EXPECT_EQ(reports[i].attempt, first);
        }
    }
}

}  // namespace
}  // namespace conduxa
