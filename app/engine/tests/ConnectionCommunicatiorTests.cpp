#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "ConnectionCommunicatiorFixture.h"

namespace tavrin {
namespace {

using partola::VPNProtocol;
using tessary::VPNStatus;
using testing::ConnectionCommunicatiorTest;
using namespace std::chrono_literals;

TEST_F(ConnectionCommunicatiorTest, AMissingChoiceStopsWithItsLineAndTellsNoPart) {
    const struct {
        std::string location;
        std::optional<std::string> protocol;
        std::string line;
    } rows[] = {
        {"", "wg", "Current Location Absent"},
        {"nowhere", "wg", "Current region Absent"},
        {"de-1", "WG", "Current Protocol Absent"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        settings->setCurrentLocation(row.location);
        settings->setConnectionProtocolString(row.protocol);
        communicator->connect();
        EXPECT_EQ(lines(row.line), 1u);
    }
    EXPECT_EQ(control->disables.count(), disablesAtStart);
    EXPECT_EQ(lines("Start connect"), 0u);
}

TEST_F(ConnectionCommunicatiorTest, IKEv2WithoutBlockingStartsWithoutAHelperCheckEvenWithTheKillSwitchOn) {
    settings->setConnectionProtocolString("ipsec");
    settings->setAutoenableKillSwitch(true);
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::ikev2));
    // (Once connected, the kill switch asks for the helper itself before narrowing the block.)
    EXPECT_EQ(lines("Helper needed"), 0u);
    EXPECT_EQ(lines("vpnConnectBlock"), 1u);
}

TEST_F(ConnectionCommunicatiorTest, ObserversHearTheConnectionComeUp) {
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    EXPECT_TRUE(testbed::waitFor([&] {
        const auto states = observer->states.values();
        return !states.empty() && states.back().first == tessary::ConnectionState::connected;
    }));
    EXPECT_EQ(communicator->connectionState(), tessary::ConnectionState::connected);
}

TEST_F(ConnectionCommunicatiorTest, AProtocolChangeReconnectsOnlyWhileConnected) {
    settings->setConnectionProtocolString("udp");
    testbed::waitFor([] { return false; }, 200ms);
    EXPECT_EQ(lines("Prepare connect"), 0u);

    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::udp));
    settings->setConnectionProtocolString("wg");
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    EXPECT_EQ(lines("Prepare connect"), 2u);
    EXPECT_EQ(starts(VPNProtocol::wireguard), 1u);
}

TEST_F(ConnectionCommunicatiorTest, ARefusedHelperBringsTheLastChoiceBackWithoutReconnecting) {
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    helperState->installed = false;
    settings->update([](settora::Settora& batch) {
        batch.setConnectionProtocolString("udp");
        batch.setCurrentLocation("us-1");
        batch.setShouldUseOptimalLocation(false);
    });
    // The choice comes back in one batch whose keys are written one by one: wait for all of it.
    ASSERT_TRUE(testbed::waitFor(
        [&] { return settings->connectionProtocolString() == "wg" && settings->currentLocation() == "de-1"; },
        5s));
    // Its own write back is not heard as a change: no third connect follows.
    testbed::waitFor([] { return false; }, 300ms);
    EXPECT_EQ(lines("Prepare connect"), 2u);
    EXPECT_EQ(starts(VPNProtocol::udp), 0u);
}

// A change's reaction runs on the pool and may come after a connect that already took it in (the
// change made just before connecting): it must not connect a second time.
TEST_F(ConnectionCommunicatiorTest, ALateNoticeOfAChoiceTheConnectionFollowsDoesNotReconnect) {
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    for (const auto key : {settora::PreferenceKey::vpnProtocol, settora::PreferenceKey::currentLocation,
                           settora::PreferenceKey::shouldUseOptimalLocation}) {
        communicator->settora(*settings, {key});
    }
    testbed::waitFor([] { return false; }, 300ms);
    EXPECT_EQ(lines("Prepare connect"), 1u);
    EXPECT_EQ(starts(VPNProtocol::wireguard), 1u);
}

TEST_F(ConnectionCommunicatiorTest, FromAConnectedVPNTheProxyStartsOnlyOnceTheVPNHasStopped) {
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    const auto& backend = backends[VPNProtocol::wireguard];
    conduxa::testing::BackendScript holding;
    holding.holdStops = true;
    backend->setScript(holding);

    settings->setConnectionProtocolString("sws");
    ASSERT_TRUE(testbed::waitFor([&] { return lines("Connect After stop") == 1; }, 5s));
    ASSERT_TRUE(testbed::waitFor([&] { return backend->status() == VPNStatus::disconnected; }, 5s));
    ASSERT_TRUE(testbed::waitFor([&] { return backend->heldStops() == 1; }, 5s));
    // Two engines are never up together: nothing of the proxy before the stop completes.
    testbed::waitFor([] { return false; }, 200ms);
    EXPECT_TRUE(proxyAccess->requests().empty());
    EXPECT_EQ(lines("proxyConnectBlock"), 0u);

    backend->releaseStops();
    ASSERT_TRUE(testbed::waitFor([&] { return proxyAccess->requests().size() == 1; }, 5s));
    EXPECT_EQ(proxyAccess->requests()[0].region, "de");
    EXPECT_EQ(lines("Start connect Proxy"), 1u);
}

TEST_F(ConnectionCommunicatiorTest, WithTheVPNDownTheProxyStartsAtOnceAndNoVPNStatusIsHeard) {
    settings->setConnectionProtocolString("sws");
    const auto statesBefore = observer->states.count();
    communicator->connect();
    ASSERT_TRUE(testbed::waitFor([&] { return proxyAccess->requests().size() == 1; }, 5s));
    EXPECT_EQ(lines("Connect After stop"), 0u);
    testbed::waitFor([] { return false; }, 200ms);
    for (const auto& [state, enables] : observer->states.values()) {
        // Only the proxy's own "enabling" reaches the observers.
        EXPECT_EQ(state, tessary::ConnectionState::connecting);
    }
    EXPECT_GE(observer->states.count(), statesBefore);
    // The kill switch stays out of the proxy's way.
    EXPECT_FALSE(communicator->killSwitchCommunicator()->isCommunicatorEnabled());
}

TEST_F(ConnectionCommunicatiorTest, BlockingTurnedOnDuringIKEv2AsksForTheHelperAndARefusalTurnsItOff) {
    settings->setConnectionProtocolString("ipsec");
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::ikev2));
    EXPECT_EQ(helperState->checks.count(), 0u);

    helperState->installed = false;
    settora::AdblockStatus blocking;
    blocking.isTrackingBlockEnabled = true;
    settings->setAdblockStatus(blocking);
    ASSERT_TRUE(helperState->checks.waitForCount(1));
    EXPECT_TRUE(testbed::waitFor([&] { return !settings->adblockStatus().shouldUseAdblock(); }, 5s));
    // Turning them off again is its own write: no reconnect follows.
    testbed::waitFor([] { return false; }, 200ms);
    EXPECT_EQ(lines("Prepare connect"), 1u);

    helperState->installed = true;
    settings->setAdblockStatus(blocking);
    // Agreed: connect again, so that the guard-DNS choice is applied.
    EXPECT_TRUE(testbed::waitFor([&] { return lines("Prepare connect") == 2; }, 5s));
}

TEST_F(ConnectionCommunicatiorTest, TheAutoEnableSettingReachesTheKillSwitch) {
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    const auto enables = control->enables.count();
    settings->setAutoenableKillSwitch(true);
    // Connected: the block is narrowed to the current server once the helper is confirmed.
    ASSERT_TRUE(control->enables.waitForCount(enables + 1));
    const auto narrowed = control->enables.values().back().serverAddresses;
    ASSERT_FALSE(narrowed.empty());
    for (const auto& address : narrowed) EXPECT_EQ(address, "198.51.100.7");
    const auto disables = control->disables.count();
    settings->setAutoenableKillSwitch(false);
    EXPECT_TRUE(control->disables.waitForCount(disables + 1));
}

TEST_F(ConnectionCommunicatiorTest, PassLANAndWiFiProtectionSettingsReachTheirParts) {
    settings->setAutoenableKillSwitch(true);
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    ASSERT_TRUE(
        testbed::waitFor([&] { return !communicator->killSwitchCommunicator()->lastServers().empty(); }));
    const auto enables = control->enables.count();
    control->answerQuery(true);
    settings->setShouldPassLAN(true);
    // The running block is sent again with the new flag. An enable from the connection's own
    // narrowing may still be in flight with the old one: what counts is that the last one sent
    // carries the new flag.
    EXPECT_TRUE(testbed::waitFor([&] {
        const auto sent = control->enables.values();
        return sent.size() > enables && sent.back().shouldPassLAN;
    }));

    settings->setIsWLANProtectionEnabled(false);
    testbed::waitFor([] { return false; }, 200ms);
    const int starts = wifi->starts;
    settings->setIsWLANProtectionEnabled(true);
    EXPECT_TRUE(testbed::waitFor([&] { return wifi->starts == starts + 1; }, 5s));
}

TEST_F(ConnectionCommunicatiorTest, AutoconnectIsConsideredOnce) {
    settings->setIsAutoconnectEnabled(true);
    settings->setAutoconnectProtocolString("tcp");
    communicator->validateAutoconnect();
    communicator->validateAutoconnect();
    ASSERT_TRUE(connected(VPNProtocol::tcp));
    EXPECT_EQ(lines("Prepare connect"), 1u);
    EXPECT_EQ(settings->connectionProtocolString(), "tcp");
}

TEST_F(ConnectionCommunicatiorTest, DisconnectTellsThePartsBeforeTheStopCompletes) {
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    conduxa::testing::BackendScript holding;
    holding.holdStops = true;
    backends[VPNProtocol::wireguard]->setScript(holding);
    const auto& backend = backends[VPNProtocol::wireguard];
    const auto stopsBefore = backend->calls.values().size();
    const auto before = control->disables.count();
    std::atomic<bool> stopped{false};
    communicator->disconnect([&stopped] { stopped = true; });
    EXPECT_EQ(control->disables.count(), before + 1);
    // The back-end's stop is held until released: the parts were told before it completed.
    ASSERT_TRUE(testbed::waitFor([&] { return backend->calls.values().size() > stopsBefore; }, 5s));
    // Released only once held: a release before the stop is stored would leave it held for good.
    ASSERT_TRUE(testbed::waitFor([&] { return backend->heldStops() == 1; }, 5s));
    EXPECT_FALSE(stopped);
    backend->releaseStops();
    EXPECT_TRUE(testbed::waitFor([&] { return stopped.load(); }, 5s));
}

TEST_F(ConnectionCommunicatiorTest, WiFiRulesAskConnectAndIgnoreWhatNamesNoRule) {
    // "ask" answered with "ask" stores the rule, then disconnects and connects.
    helperState->ruleAnswer = "ask";
    const auto cafe = skyvet::WiFiRecord::create("cafe");
    cafe->setRule(skyvet::WiFiRule::ask);
    communicator->wlanModule(*wlan, cafe);
    EXPECT_EQ(helperState->ruleQuestions.count(), 1u);
    EXPECT_EQ(lines("WLAN Change: start applying rule ask for record: "), 1u);
    EXPECT_EQ(lines("WLAN Change: start disconnect"), 1u);
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    EXPECT_EQ(lines("WLAN Change: start connnect"), 1u);

    // "connect" while connected does nothing.
    const auto home = skyvet::WiFiRecord::create("home");
    home->setRule(skyvet::WiFiRule::connect);
    communicator->wlanModule(*wlan, home);
    EXPECT_EQ(lines("WLAN Change: start disconnect"), 1u);

    // An answer that names no rule does nothing, not even a disconnect.
    helperState->ruleAnswer = "Disconnect";
    communicator->wlanModule(*wlan, cafe);
    EXPECT_EQ(helperState->ruleQuestions.count(), 2u);
    EXPECT_EQ(backends[VPNProtocol::wireguard]->status(), VPNStatus::connected);
    EXPECT_EQ(lines("Prepare connect"), 1u);
}

}  // namespace
}  // namespace tavrin
