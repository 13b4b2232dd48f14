#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ConnectionCommunicatiorFixture.h"

namespace tavrin {
namespace {

using partola::VPNProtocol;
using tessary::VPNStatus;
using testing::ConnectionCommunicatiorTest;
using testing::kEventBound;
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
        kEventBound));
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
    EXPECT_EQ(observer->reconnects.count(), 0u);
}

TEST_F(ConnectionCommunicatiorTest, FromAConnectedVPNTheProxyStartsOnlyOnceTheVPNHasStopped) {
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    const auto& backend = backends[VPNProtocol::wireguard];
    conduxa::testing::BackendScript holding;
    holding.holdStops = true;
    backend->setScript(holding);

    settings->setConnectionProtocolString("sws");
    ASSERT_TRUE(testbed::waitFor([&] { return lines("Connect After stop") == 1; }, kEventBound));
    ASSERT_TRUE(testbed::waitFor([&] { return backend->status() == VPNStatus::disconnected; }, kEventBound));
    ASSERT_TRUE(testbed::waitFor([&] { return backend->heldStops() == 1; }, kEventBound));
    // Two engines are never up together: nothing of the proxy before the stop completes.
    testbed::waitFor([] { return false; }, 200ms);
    EXPECT_TRUE(proxyAccess->requests().empty());
    EXPECT_EQ(lines("proxyConnectBlock"), 0u);

    backend->releaseStops();
    ASSERT_TRUE(testbed::waitFor([&] { return proxyAccess->requests().size() == 1; }, kEventBound));
    EXPECT_EQ(proxyAccess->requests()[0].region, "de");
    EXPECT_EQ(lines("Start connect Proxy"), 1u);
}

TEST_F(ConnectionCommunicatiorTest, WithTheVPNDownTheProxyStartsAtOnceAndNoVPNStatusIsHeard) {
    settings->setConnectionProtocolString("sws");
    const auto statesBefore = observer->states.count();
    communicator->connect();
    ASSERT_TRUE(testbed::waitFor([&] { return proxyAccess->requests().size() == 1; }, kEventBound));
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
    EXPECT_TRUE(testbed::waitFor([&] { return !settings->adblockStatus().shouldUseAdblock(); }, kEventBound));
    // Turning them off again is its own write: no reconnect follows.
    testbed::waitFor([] { return false; }, 200ms);
    EXPECT_EQ(lines("Prepare connect"), 1u);

    helperState->installed = true;
    settings->setAdblockStatus(blocking);
    // Agreed: connect again, so that the guard-DNS choice is applied.
    EXPECT_TRUE(testbed::waitFor([&] { return lines("Prepare connect") == 2; }, kEventBound));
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
    EXPECT_TRUE(testbed::waitFor([&] { return wifi->starts == starts + 1; }, kEventBound));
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
    ASSERT_TRUE(testbed::waitFor([&] { return backend->calls.values().size() > stopsBefore; }, kEventBound));
    // Released only once held: a release before the stop is stored would leave it held for good.
    ASSERT_TRUE(testbed::waitFor([&] { return backend->heldStops() == 1; }, kEventBound));
    EXPECT_FALSE(stopped);
    backend->releaseStops();
    EXPECT_TRUE(testbed::waitFor([&] { return stopped.load(); }, kEventBound));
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

// The observers hear that the connection starts again exactly when the communicator starts it for
// a changed choice or for DNS filtering, before the change's first state; a change that starts
// nothing (a choice without region, a refused helper) tells nothing. A connect of the person's own
// is no reconnect.
TEST_F(ConnectionCommunicatiorTest, ObserversHearOfAReconnectExactlyWhenOneStarts) {
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    settora::AdblockStatus blocking;
    blocking.isTrackingBlockEnabled = true;
    const struct {
        const char* what;
        std::function<void()> change;
        // True once the reaction to the change has ended.
        std::function<bool()> ended;
        bool told;
    } rows[] = {
        {"a protocol chosen", [&] { settings->setConnectionProtocolString("udp"); },
         [&] { return connected(VPNProtocol::udp); }, true},
        {"DNS filtering turned on", [&] { settings->setAdblockStatus(blocking); },
         [&] {
             return testbed::waitFor([&] { return starts(VPNProtocol::udp) == 2; }, kEventBound) &&
                    connected(VPNProtocol::udp);
         },
         true},
        {"a protocol the helper is refused for",
         [&] {
             helperState->installed = false;
             settings->setConnectionProtocolString("tcp");
         },
         [&] { return testbed::waitFor([&] { return settings->connectionProtocolString() == "udp"; }, kEventBound); },
         false},
        {"a location chosen",
         [&] {
             helperState->installed = true;
             settings->setCurrentLocation("us-1");
         },
         [&] {
             return testbed::waitFor([&] { return starts(VPNProtocol::udp) == 3; }, kEventBound) &&
                    connected(VPNProtocol::udp);
         },
         true},
        {"a location without region", [&] { settings->setCurrentLocation("nowhere"); },
         [&] { return testbed::waitFor([&] { return lines("Current region Absent") == 1; }, kEventBound); }, false},
    };
    std::size_t told = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        ASSERT_TRUE(row.ended());
        told += row.told ? 1 : 0;
        ASSERT_EQ(observer->reconnects.count(), told);
        if (!row.told) continue;
        // Told before the change's first state: the old tunnel going down.
        const auto before = observer->reconnects.values().back();
        ASSERT_TRUE(observer->states.waitForCount(before + 1));
        EXPECT_EQ(observer->states.values()[before].first, tessary::ConnectionState::disconnecting);
    }
}

// A second choice while the first one's change is under way is taken: whether the old tunnel is
// still going down, already down before the new attempt, or the new one connecting, the last choice
// comes up, after the change it interrupts and once.
using Statuses = std::vector<VPNStatus>;
conduxa::testing::BackendScript script(Statuses onStart, Statuses onStop, bool holdStops) {
    conduxa::testing::BackendScript played;
    played.onStart = std::move(onStart);
    played.onStop = std::move(onStop);
    played.holdStops = holdStops;
    return played;
}
const Statuses kUp = {VPNStatus::connecting, VPNStatus::connected};
const Statuses kDown = {VPNStatus::disconnecting, VPNStatus::disconnected};

struct ChoiceDuringAChangeRow {
    const char* state;
    conduxa::testing::BackendScript oldTunnel;
    conduxa::testing::BackendScript newTunnel;
    tessary::ConnectionState seen;
};

void PrintTo(const ChoiceDuringAChangeRow& row, std::ostream* out) { *out << row.state; }

class ChoiceDuringAChangeTest : public testing::ConnectionCommunicatiorTest,
                                public ::testing::WithParamInterface<ChoiceDuringAChangeRow> {};

TEST_P(ChoiceDuringAChangeTest, TheLastChoiceComesUpOnce) {
    const auto& row = GetParam();
    communicator->connect();
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
    const auto& wireguard = backends[VPNProtocol::wireguard];
    const auto& udp = backends[VPNProtocol::udp];
    wireguard->setScript(row.oldTunnel);
    udp->setScript(row.newTunnel);

    settings->setConnectionProtocolString("udp");
    ASSERT_TRUE(testbed::waitFor(
        [&] {
            return (wireguard->heldStops() == 1 || udp->status() == VPNStatus::connecting) &&
                   communicator->connectionState() == row.seen;
        },
        kEventBound));
    // The second choice, with a key whose reaction shows that it has run: while the change is not
    // yet active again, the reaction reaches the pass-LAN setting.
    const auto queries = control->queries.count();
    settings->update([](settora::Settora& batch) {
        batch.setConnectionProtocolString("ipsec");
        batch.setShouldPassLAN(true);
    });
    if (row.seen != tessary::ConnectionState::connecting) {
        ASSERT_TRUE(control->queries.waitForCount(queries + 1));
        if (row.seen == tessary::ConnectionState::disconnecting) wireguard->report(VPNStatus::disconnected);
        // Down now: a later stop completes at once, as a stopped tunnel's does.
        wireguard->setScript(script(kUp, {}, false));
        wireguard->releaseStops();
    }

    ASSERT_TRUE(connected(VPNProtocol::ikev2));
    EXPECT_EQ(starts(VPNProtocol::ikev2), 1u);
    EXPECT_LE(starts(VPNProtocol::udp), 1u);
    // One tunnel at a time: the interrupted one went down.
    EXPECT_EQ(udp->status(), VPNStatus::disconnected);
    EXPECT_EQ(wireguard->status(), VPNStatus::disconnected);
    EXPECT_EQ(observer->reconnects.count(), 2u);
    EXPECT_EQ(settings->connectionProtocolString(), "ipsec");
}

INSTANTIATE_TEST_SUITE_P(
    States, ChoiceDuringAChangeTest,
    ::testing::Values(ChoiceDuringAChangeRow{"disconnecting", script(kUp, {VPNStatus::disconnecting}, true),
                                             script(kUp, kDown, false),
                                             tessary::ConnectionState::disconnecting},
                      ChoiceDuringAChangeRow{"between the old tunnel's end and the new attempt",
                                             script(kUp, kDown, true), script(kUp, kDown, false),
                                             tessary::ConnectionState::disconnected},
                      ChoiceDuringAChangeRow{"connecting", script(kUp, kDown, false),
                                             script({VPNStatus::connecting}, kDown, false),
                                             tessary::ConnectionState::connecting}),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.state)) {
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        }
        return name;
    });

// Leaving the proxy for a VPN with the kill switch on, the block comes up before the proxy has
// stopped, not only once the tunnel starts.
TEST_F(ConnectionCommunicatiorTest, LeavingTheProxyTheBlockComesUpBeforeTheProxyStops) {
    settings->setAutoenableKillSwitch(true);
    settings->setConnectionProtocolString("sws");
    communicator->connect();
    ASSERT_TRUE(testbed::waitFor([&] { return proxyAccess->requests().size() == 1; }, kEventBound));
    const auto enables = control->enables.count();

    settings->setConnectionProtocolString("wg");
    // The proxy's stop waits for the clock: nothing of the VPN before it.
    ASSERT_TRUE(control->enables.waitForCount(enables + 1));
    EXPECT_EQ(control->enables.values().back().serverAddresses.back(), "127.0.0.1");
    EXPECT_EQ(lines("vpnConnectBlock"), 0u);
    ASSERT_TRUE(testbed::waitFor([&] {
        clock.advance(1s);
        return lines("vpnConnectBlock") == 1;
    }));
    ASSERT_TRUE(connected(VPNProtocol::wireguard));
}

}  // namespace
}  // namespace tavrin
