// The IKEv2 back-end end to end: IKEv2Manager in the test process over the real client library,
// the helper program (hosting the system VPN service and its charon) in the bed's client
// namespace, and a strongSwan responder in the server namespace.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CaptiveProbe.h"
#include "RecordingInjector.h"
#include "RecordingStatusObserver.h"
#include "SystemVpnHelperRun.h"
#include "bedrune_testing/FakeReachabilityFlagsSource.h"
#include "nevari/IKEv2Manager.h"
#include "partola/VPNServerInfo.h"
#include "platform/power/PowerEventSource.h"
#include "platform/systemvpn/SystemVPNClient.h"
#include "testbed/IKEv2Responder.h"
#include "testbed/LogCapture.h"
#include "testbed/NetworkBed.h"
#include "testbed/Recorder.h"
#include "testbed/TestCertificateAuthority.h"
#include "testbed/WaitFor.h"

namespace nevari::testing {
namespace {

using platform::systemvpn::testing::HelperRun;
using platform::systemvpn::testing::readText;
using tessary::VPNStatus;
using testbed::IKEv2Responder;
using testbed::NetworkBed;

constexpr const char* kUser = "alice";
constexpr const char* kPassword = "right pass";
constexpr const char* kWrongPassword = "wrong pass 9d2e";
constexpr auto kTunnelBound = std::chrono::seconds(45);
// How long "nothing more happens" is watched: a further attempt (a load, a save and a start
// request to the helper) would show within well under a second.
constexpr auto kQuietSpell = std::chrono::seconds(3);

const char* const kR1 = NetworkBed::kServerAddress;
const char* const kR2 = IKEv2Responder::kSecondAddress;
const char* const kR3 = IKEv2Responder::kThirdAddress;

class IKEv2SystemTest : public ::testing::Test {
protected:
    // The bed, a responder answering on `served` and refusing `refused`, and the helper program.
    void startAll(std::vector<std::string> served, std::vector<std::string> refused) {
        auto made = NetworkBed::create("e13k", {.wireguardServer = false, .openvpnServer = false});
        ASSERT_TRUE(made.has_value()) << made.error();
        bed = std::move(*made);
        auto responderMade = IKEv2Responder::start(
            *bed, authority, {.addresses = std::move(served), .refusedAddresses = std::move(refused), .users = {{kUser, kPassword}}});
        ASSERT_TRUE(responderMade.has_value()) << responderMade.error();
        responder = std::move(*responderMade);
        helper.emplace(*bed, authority.root().pemPath);
        ASSERT_FALSE(HasFailure());
        resolverBefore = readText(bed->clientResolverFile());
    }

    // The back-end over the client library on the helper's socket, wired as the connection core
    // wires it, with guard DNS on; then started.
    void startManager(std::vector<std::string> addresses, const std::string& password) {
        system = platform::SystemVPNClientManager::create(helper->socket());
        manager = IKEv2Manager::create(injector, "group.test", {.manager = system, .reachability = probe, .powerEvents = power});
        manager->setOnFailHandler([this](const std::string& reason) { failures.record(reason); });
        manager->setServer(partola::VPNServerInfo{.username = kUser,
                                                  .password = password,
                                                  .addresses = std::move(addresses),
                                                  .dns = std::vector<std::string>{IKEv2Responder::kDNSServer},
                                                  .dnsGuard = std::vector<std::string>{"10.203.0.54", "10.203.0.55"}});
        manager->setPreferences(partola::VPNPreferences(true));
        manager->addObserver(observer);
        ASSERT_TRUE(manager->start());
    }

    void TearDown() override {
        // The back-end's own story, for a case that failed.
        if (HasFailure()) {
            for (const auto& line : log.lines("")) std::cout << line << "\n";
        }
        manager.reset();
        system.reset();
        helper.reset();
        responder.reset();
        bed.reset();
    }

    // Waits until the observer hears `status` after the statuses already taken; takes the
    // statuses up to it. The main queue, where the probe reports, is drained meanwhile.
    bool reaches(VPNStatus status) {
        return testbed::waitFor(
            [&] {
                const auto heard = observer->statuses.values();
                for (; taken < heard.size(); ++taken) {
                    if (heard[taken] == status) {
                        ++taken;
                        return true;
                    }
                }
                return false;
            },
            kTunnelBound);
    }
    // True when no connecting status follows the ones taken within a quiet spell.
    bool noFurtherAttempt() {
        return !testbed::waitFor(
            [&] {
                const auto heard = observer->statuses.values();
                for (auto at = taken; at < heard.size(); ++at) {
                    if (heard[at] == VPNStatus::connecting) return true;
                }
                return false;
            },
            kQuietSpell);
    }
    bool logged(const std::string& line) {
        return testbed::waitFor([&] { return !log.lines(line).empty(); }, kTunnelBound);
    }

    // The client namespace's addresses and tunnel routes and the helper's logs, for a failure.
    std::string tunnelState() const {
        return bed->run(bed->client(), {"ip", "address"}).value_or("") +
               bed->run(bed->client(), {"ip", "route", "show", "table", "220"}).value_or("") + helper->everyLog();
    }
    bool pingsThroughTunnel() const {
        return bed->run(bed->client(), {"ping", "-c", "1", "-W", "3", IKEv2Responder::kBehind}).has_value();
    }

    testbed::LogCapture log;
    testbed::TestCertificateAuthority authority;
    std::unique_ptr<NetworkBed> bed;
    std::unique_ptr<IKEv2Responder> responder;
    std::optional<HelperRun> helper;
    std::string resolverBefore;

    // The captive-portal probe stays reachable: these cases are about the tunnel, not the network.
    std::shared_ptr<bedrune::FakeReachabilityFlagsSource> flags =
        bedrune::FakeReachabilityFlagsSource::create(bedrune::reachability_flags::reachable);
    std::shared_ptr<bedrune::Reachability> probe = captiveProbe(flags);
    std::shared_ptr<platform::PowerEventSource> power = platform::PowerEventSource::create();
    std::shared_ptr<RecordingInjector> injector = std::make_shared<RecordingInjector>();
    std::shared_ptr<partola::testing::RecordingStatusObserver> observer = partola::testing::RecordingStatusObserver::create();
    testbed::Recorder<std::string> failures;
    // The completions of `stop`; a member, as a completion may still come while a failed case ends.
    testbed::Recorder<bool> stopped;
    std::shared_ptr<platform::SystemVPNClientManager> system;
    std::shared_ptr<IKEv2Manager> manager;
    std::size_t taken = 0;
};

TEST_F(IKEv2SystemTest, ConnectsWithGuardDNSAndStopsLeavingNothingBehind) {
    startAll({kR1}, {});
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(pingsThroughTunnel());
    startManager({kR1}, kPassword);
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(reaches(VPNStatus::connecting));
    ASSERT_TRUE(reaches(VPNStatus::connected)) << helper->everyLog();
    EXPECT_EQ(manager->currentAddress(), kR1);
    EXPECT_TRUE(pingsThroughTunnel()) << tunnelState();
    // Which ESP path this machine gave, for the test's output.
    std::cout << "[ ipsec    ] " << helper->ipsecBackendLine() << "\n";
    EXPECT_NE(readText(bed->clientResolverFile()).find(std::string("nameserver ") + IKEv2Responder::kDNSServer),
              std::string::npos);
    ASSERT_TRUE(injector->injected.waitForCount(1));
    EXPECT_EQ(injector->injected.values()[0],
              (std::pair<std::string, std::vector<std::string>>{kR1, {"10.203.0.54", "10.203.0.55", IKEv2Responder::kDNSServer}}));
    EXPECT_TRUE(logged("DNS INJECT SUCCESSFUL"));
    // The first save's notice (invalid to disconnected) started no second sequence.
    EXPECT_TRUE(log.lines("Error Configure: IKEV2").empty());
    EXPECT_EQ(helper->loadedSecrets().size(), 1u);

    manager->stop([this] { stopped.record(true); });
    ASSERT_TRUE(stopped.waitForCount(1, kTunnelBound)) << helper->everyLog();
    ASSERT_TRUE(reaches(VPNStatus::disconnected));
    EXPECT_TRUE(noFurtherAttempt());
    EXPECT_EQ(stopped.count(), 1u);
    EXPECT_EQ(manager->disconnectReason(), DisconnectReason::stopped);
    EXPECT_EQ(bed->run(bed->client(), {"ip", "route", "show", "table", "220"}), std::string());
    EXPECT_FALSE(pingsThroughTunnel());
    EXPECT_EQ(readText(bed->clientResolverFile()), resolverBefore);
    EXPECT_TRUE(helper->loadedSecrets().empty());
    EXPECT_EQ(responder->attemptCount(), 1) << responder->log();
    EXPECT_EQ(responder->establishedCount(), 1);
    EXPECT_TRUE(failures.values().empty());
}

// The one address fails authentication; the list is then used up, so nothing is retried.
TEST_F(IKEv2SystemTest, AWrongPasswordEndsDisconnectedAfterOneAttemptAndIsLoggedNowhere) {
    startAll({kR1}, {});
    ASSERT_FALSE(HasFailure());
    startManager({kR1}, kWrongPassword);
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(reaches(VPNStatus::connecting));
    ASSERT_TRUE(reaches(VPNStatus::disconnected)) << helper->everyLog();
    ASSERT_TRUE(logged("Error Configure: IKEV2"));
    EXPECT_TRUE(noFurtherAttempt());
    EXPECT_EQ(system->connection()->status(), platform::SystemVPNStatus::disconnected);
    EXPECT_EQ(manager->disconnectReason(), DisconnectReason::stopped);
    EXPECT_EQ(responder->attemptCount(), 1) << responder->log();
    EXPECT_EQ(responder->establishedCount(), 0);
    EXPECT_TRUE(helper->loadedSecrets().empty());
    EXPECT_EQ(readText(bed->clientResolverFile()), resolverBefore);
    // Not in the helper's log, its charon's, the stored configuration, nor this process's log.
    EXPECT_EQ(helper->everyLog().find(kWrongPassword), std::string::npos);
    EXPECT_TRUE(log.lines(kWrongPassword).empty());
}

TEST_F(IKEv2SystemTest, ARefusedAddressIsFollowedByTheNextOne) {
    startAll({kR1}, {kR3});
    ASSERT_FALSE(HasFailure());
    startManager({kR3, kR1}, kPassword);
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(reaches(VPNStatus::connecting));
    ASSERT_TRUE(reaches(VPNStatus::disconnected)) << helper->everyLog();
    ASSERT_TRUE(reaches(VPNStatus::connecting));
    ASSERT_TRUE(reaches(VPNStatus::connected)) << helper->everyLog();
    EXPECT_EQ(manager->currentAddress(), kR1);
    EXPECT_TRUE(pingsThroughTunnel()) << tunnelState();
    EXPECT_EQ(responder->establishedCount(), 1);

    manager->stop([this] { stopped.record(true); });
    ASSERT_TRUE(stopped.waitForCount(1, kTunnelBound)) << helper->everyLog();
}

// Each drop by the server moves on to the next address; once the list is used up the back-end
// says so and makes no further attempt at the last address.
TEST_F(IKEv2SystemTest, DropsMoveAlongTheListAndStopWhenItIsUsedUp) {
    startAll({kR1, kR2}, {});
    ASSERT_FALSE(HasFailure());
    startManager({kR1, kR2}, kPassword);
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(reaches(VPNStatus::connected)) << helper->everyLog();
    EXPECT_EQ(manager->currentAddress(), kR1);
    responder->terminate(kR1);
    ASSERT_TRUE(reaches(VPNStatus::disconnected)) << helper->everyLog();
    ASSERT_TRUE(reaches(VPNStatus::connecting));
    ASSERT_TRUE(reaches(VPNStatus::connected)) << helper->everyLog();
    EXPECT_EQ(manager->currentAddress(), kR2);
    EXPECT_TRUE(pingsThroughTunnel()) << tunnelState();
    EXPECT_TRUE(log.lines("Error Configure: IKEV2").empty());

    responder->terminate(kR2);
    ASSERT_TRUE(reaches(VPNStatus::disconnected)) << helper->everyLog();
    ASSERT_TRUE(logged("Error Configure: IKEV2"));
    EXPECT_TRUE(noFurtherAttempt());
    EXPECT_EQ(system->connection()->status(), platform::SystemVPNStatus::disconnected);
    EXPECT_EQ(manager->disconnectReason(), DisconnectReason::stopped);
    EXPECT_EQ(responder->establishedCount(), 2) << responder->log();
    EXPECT_EQ(responder->attemptCount(), 2);
    EXPECT_EQ(readText(bed->clientResolverFile()), resolverBefore);
}

}  // namespace
}  // namespace nevari::testing
