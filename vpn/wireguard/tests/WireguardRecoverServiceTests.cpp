/*
 * Checks which action the recovery service asks of its delegate after failure texts, network
 * readings and interface changes. Tests feed it through `count`, the scripted probe or an
 * interface change, move a virtual clock where a window or grace period matters, and compare the
 * whole list of recorded actions. The service works on its own queue and probe reports pass
 * through the main queue, so a test has to let both run before it can conclude that nothing was
 * asked. Later cases add the rule that recovery acts only for a tunnel that is still wanted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WireguardTestSupport.h"
#include "grelwin/WireguardRecoverService.h"
#include "platform/dispatch/ScopedVirtualClock.h"

namespace grelwin {
namespace {

using namespace std::chrono_literals;
using partola::RecoverAction;
using Reason = WireguardRecoverService::RecoverReason;
using testing::RecordingDelegate;
using testing::ScriptedProbe;
using testing::ScriptedWaiter;

// The phrase in the text picks the counter: this one raises the handshake counter, the next one
// the send counter.
const std::string kHandshakeText = "peer(abcd) - Failed to send handshake initiation: write: operation not permitted";
const std::string kSendText = "peer(abcd) - Failed to send data packet: write udp: network is unreachable";

// Fixture around one service whose tunnel is already started and whose network is reachable by
// default. The delegate is set before the body runs, and `count` and `settle` turn the service's
// asynchronous work into steps a test can assert on.
class WireguardRecoverServiceTest : public ::testing::Test {
protected:
    explicit WireguardRecoverServiceTest(bool reachable = true) : probe(reachable) {
        service->setRecoverDelegate(delegate);
        // The probe's first reading has been reported before a test begins.
        testbed::waitFor([] { return false; }, 20ms);
    }

    // Counts one text and waits until the service's queue has counted it.
    void count(const std::string& text) {
        service->count(text);
        static_cast<void>(service->handshakeCounter());
    }

    // Lets the service's queue and the main queue run what is pending.
    void settle() {
        // The first read drains the service's queue, the condition that never holds gives the main
        // queue its full 30 ms, and the last read takes in whatever the main queue handed back to
        // the service.
        static_cast<void>(service->recoverReason());
        testbed::waitFor([] { return false; }, 30ms);
        static_cast<void>(service->recoverReason());
    }

    std::vector<RecoverAction> actions() const { return delegate->actions.values(); }

    // Members are built in this order, so the clock, the waiter and the probe exist before the
    // service is created with `probe.probe`. They are destroyed in reverse, so the fixture lets go
    // of the service first.
    platform::ScopedVirtualClock clock;
    ScriptedWaiter waiter;
    ScriptedProbe probe;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<WireguardRecoverService> service =
        WireguardRecoverService::create(probe.probe, testing::startedTunnel());
};

TEST_F(WireguardRecoverServiceTest, HandshakeFailuresSpreadBeyondTheWindowAskNothing) {
    // The values are steps, not times: 0 + 100 + 70 + 20 puts the fourth failure 190 s after the
    // first.
    for (const auto at : {0s, 100s, 70s, 20s}) {  // at 0, 100, 170 and 190 s
        clock.advance(at);
        count(kHandshakeText);
    }
    settle();
    EXPECT_TRUE(actions().empty());
    // The window ran out at 190 s: the fourth failure began a new window of one.
    EXPECT_EQ(service->handshakeCounter().counter, 1);
}

TEST_F(WireguardRecoverServiceTest, FourHandshakeFailuresWithinTheWindowAskOneReconnectAndResetBothCounters) {
    // One send failure beforehand makes the reset visible: the send counter goes from 1 to 0
    // although the handshake limit is what fired.
    count(kSendText);
    // The steps add up to 179 s between the first and the fourth failure, which still lies inside
    // the window.
    for (const auto at : {0s, 60s, 60s, 59s}) {
        clock.advance(at);
        count(kHandshakeText);
    }
    ASSERT_TRUE(delegate->actions.waitForCount(1));
    settle();
    EXPECT_EQ(actions(), std::vector<RecoverAction>{RecoverAction::reconnect});
    EXPECT_EQ(service->handshakeCounter().counter, 0);
    EXPECT_EQ(service->sendPacketCounter().counter, 0);
    EXPECT_EQ(service->recoverReason(), Reason::empty);
    // A handshake limit asks without the wait and probe check that a send limit goes through.
    EXPECT_EQ(waiter.checks.count(), 0u);
}

TEST_F(WireguardRecoverServiceTest, ATextWithBothPhrasesCountsOnceInEachCounter) {
    // A match for one phrase must not keep the other from being looked for, so the joined text
    // raises both counters from 0 to 1.
    count(kHandshakeText + " / " + kSendText);
    EXPECT_EQ(service->handshakeCounter().counter, 1);
    EXPECT_EQ(service->sendPacketCounter().counter, 1);
}

// A send failure asks for a reconnect only when the network is still gone after the wait: with
// the network back, the tunnel is left to recover by itself.
TEST(WireguardRecoverServiceSendFailures, TenWithinTheWindowReconnectOnlyWhenTheProbeThenReadsUnavailable) {
    struct Case {
        bool reachable;
        std::vector<RecoverAction> asked;
    };
    for (const auto& c : {Case{.reachable = false, .asked = {RecoverAction::reconnect}},
                          Case{.reachable = true, .asked = {}}}) {
        SCOPED_TRACE(c.reachable);
        platform::ScopedVirtualClock clock;
        ScriptedWaiter waiter;
        // With no reading reported, the service never holds a lost network as its reason; the
        // probe matters only when it is read after the wait.
        ScriptedProbe probe(c.reachable, ScriptedProbe::Reports::nothing);
        const auto delegate = std::make_shared<RecordingDelegate>();
        const auto service = WireguardRecoverService::create(probe.probe, testing::startedTunnel());
        service->setRecoverDelegate(delegate);
        for (int i = 0; i < 10; ++i) {
            // The clock moves before each text, so the first and the tenth are at most 9 s apart
            // and share a window.
            clock.advance(1s);
            service->count(kSendText);
        }
        EXPECT_TRUE(testbed::waitFor([&] { return waiter.checks.count() > 0; }));
        // In the reachable case no action will ever arrive to wait for, so this read lets the
        // service finish its check before the empty list is compared.
        static_cast<void>(service->sendPacketCounter());
        EXPECT_EQ(delegate->actions.values(), c.asked);
        // The counter starts afresh once the limit is reached, whether or not a reconnect was
        // asked.
        EXPECT_EQ(service->sendPacketCounter().counter, 0);
    }
}

// Starts reachable, so that `loseNetwork` is a real change from available to lost and each test
// chooses when the grace period begins.
class UnreachableNetworkTest : public WireguardRecoverServiceTest {
protected:
    UnreachableNetworkTest() : WireguardRecoverServiceTest(true) {}

    void loseNetwork() {
        probe.change(false);
        // The loss reaches the service asynchronously. A test that advanced the clock before the
        // service held this reason could not rely on the grace period having begun.
        ASSERT_TRUE(testbed::waitFor([&] { return service->recoverReason() == Reason::unreachable; }));
    }
};

TEST_F(UnreachableNetworkTest, StayingUnreachableDisconnectsAfterFourSecondsAndConnectsOnceWhenBack) {
    loseNetwork();
    // 3900 ms is just short of the grace; the 100 ms further down completes the 4 s and brings the
    // disconnect.
    clock.advance(3900ms);
    settle();
    EXPECT_TRUE(actions().empty());
    clock.advance(100ms);
    ASSERT_TRUE(delegate->actions.waitForCount(1));
    // After the disconnect the reason is already cleared, so this flag alone carries the intent to
    // connect when the network returns.
    EXPECT_TRUE(service->shouldReconnectOnReachable());
    EXPECT_EQ(service->recoverReason(), Reason::empty);

    probe.change(true);
    ASSERT_TRUE(testbed::waitFor([&] { return delegate->actions.count() == 2; }));
    // No virtual time passes between this loss and the return, so its grace cannot run out. The 4
    // s advanced afterwards would expose a timer left behind by it.
    probe.change(false);
    probe.change(true);
    settle();
    clock.advance(4s);
    settle();
    // The second loss was short: nothing more than the first disconnect and connect.
    EXPECT_EQ(actions(), (std::vector<RecoverAction>{RecoverAction::disconnect, RecoverAction::connect}));
    EXPECT_FALSE(service->shouldReconnectOnReachable());
}

TEST_F(UnreachableNetworkTest, UnreachableThenReachableWithinFourSecondsAsksNothing) {
    loseNetwork();
    clock.advance(2s);
    probe.change(true);
    ASSERT_TRUE(testbed::waitFor([&] { return service->recoverReason() == Reason::empty; }));
    // 2 s + 2 s reaches the moment at which the grace would have ended, showing that the return
    // called off the disconnect.
    clock.advance(2s);
    settle();
    EXPECT_TRUE(actions().empty());
    EXPECT_FALSE(service->shouldReconnectOnReachable());
}

TEST_F(UnreachableNetworkTest, SendFailureBurstWhileUnreachableChangesNothing) {
    loseNetwork();
    // Ten failures reach the send limit, but the lost network is already the reason in hand and is
    // kept, so neither a wait nor a request follows.
    for (int i = 0; i < 10; ++i) count(kSendText);
    settle();
    EXPECT_EQ(service->recoverReason(), Reason::unreachable);
    EXPECT_EQ(service->sendPacketCounter().counter, 0);  // it fired and started afresh
    EXPECT_EQ(waiter.checks.count(), 0u);
    EXPECT_TRUE(actions().empty());
    // The grace runs out, so that no timer stays pending for a later clock in this process.
    clock.advance(WireguardRecoverService::kUnreachableGrace);
    settle();
}

TEST(WireguardRecoverServiceInterfaceChanges, TwoInQuickSuccessionPerformTwoRecoveries) {
    ScriptedWaiter waiter;
    ScriptedProbe probe(false, ScriptedProbe::Reports::nothing);  // read when the waits end: both ask
    const auto delegate = std::make_shared<RecordingDelegate>();
    const auto service = WireguardRecoverService::create(probe.probe, testing::startedTunnel());
    service->setRecoverDelegate(delegate);
    testing::FakeInterfaceNotifier notifier;
    notifier.add(service);
    // Both changes come back to back, without waiting for the first recovery. They must not be
    // merged: two waits and two reconnects are expected.
    notifier.change();
    notifier.change();
    ASSERT_TRUE(delegate->actions.waitForCount(2));
    static_cast<void>(service->recoverReason());
    EXPECT_EQ(delegate->actions.values(), (std::vector<RecoverAction>{RecoverAction::reconnect, RecoverAction::reconnect}));
    EXPECT_EQ(waiter.checks.count(), 2u);
}

// Asks as the connection core answers: a `disconnect` stops the back-end, whose stop ends the
// tunnel's start unless it is the recovery's own.
class StoppingDelegate : public RecordingDelegate {
public:
    explicit StoppingDelegate(std::shared_ptr<partola::WantedTunnel> wanted) : wanted_(std::move(wanted)) {}
    void vpnRecoverable(partola::VPNRecoverable& recoverable, RecoverAction whantsPerform) override {
        // The stop comes before the recording, so whoever sees the recorded disconnect can rely on
        // the tunnel having been stopped.
        if (whantsPerform == RecoverAction::disconnect) wanted_->stop();
        RecordingDelegate::vpnRecoverable(recoverable, whantsPerform);
    }

private:
    // The service is created with this same object, so a stop made here is one the service can
    // see.
    std::shared_ptr<partola::WantedTunnel> wanted_;
};

// The service watches the network for the whole run but acts only while its tunnel is wanted:
// its own disconnect for a lost network keeps the tunnel wanted, any other stop or start does not.
TEST(WireguardRecoverServiceRule, ALostNetworkIsRecoveredOnlyWhileTheTunnelIsWanted) {
    using Change = std::function<void(partola::WantedTunnel&)>;
    const Change none = [](partola::WantedTunnel&) {};
    // `beforeLoss` runs before the service exists; `whileDown` runs after the grace has run out
    // and before the network returns.
    struct Case {
        const char* name;
        Change beforeLoss;
        Change whileDown;
        std::vector<RecoverAction> asked;
    };
    // In the last two cases the disconnect has already been asked. The user's own stop or start
    // then cancels only the connect that would have followed.
    const Case cases[] = {
        {"never started", none, none, {}},
        {"stopped before the loss",
         [](auto& w) {
             w.start();
             w.stop();
         },
         none,
         {}},
        {"wanted throughout",
         [](auto& w) { w.start(); },
         none,
         {RecoverAction::disconnect, RecoverAction::connect}},
        {"stopped by the user while down",
         [](auto& w) { w.start(); },
         [](auto& w) { w.stop(); },
         {RecoverAction::disconnect}},
        {"started again by the user while down",
         [](auto& w) { w.start(); },
         [](auto& w) { w.start(); },
         {RecoverAction::disconnect}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedVirtualClock clock;
        ScriptedWaiter waiter;
        ScriptedProbe probe(true);
        const auto wanted = std::make_shared<partola::WantedTunnel>();
        c.beforeLoss(*wanted);
        const auto delegate = std::make_shared<StoppingDelegate>(wanted);
        const auto service = WireguardRecoverService::create(probe.probe, wanted);
        service->setRecoverDelegate(delegate);
        const auto settle = [&] {
            // The main queue gets its time first because the probe's reports pass through it; the
            // read then waits until the service has taken them in.
            testbed::waitFor([] { return false; }, 30ms);
            static_cast<void>(service->recoverReason());
        };
        // The first, reachable reading is taken in before the network is lost.
        settle();
        probe.change(false);
        settle();
        clock.advance(WireguardRecoverService::kUnreachableGrace);
        settle();
        c.whileDown(*wanted);
        probe.change(true);
        settle();
        EXPECT_EQ(delegate->actions.values(), c.asked);
    }
}

TEST(WireguardRecoverServiceRule, ErrorsAndInterfaceChangesOfATunnelNobodyWantsAskNothing) {
    ScriptedWaiter waiter;
    ScriptedProbe probe(false, ScriptedProbe::Reports::nothing);  // would ask after a network change
    const auto wanted = std::make_shared<partola::WantedTunnel>();
    // Start followed by stop leaves a tunnel that was wanted once but no longer is.
    wanted->start();
    wanted->stop();
    const auto delegate = std::make_shared<RecordingDelegate>();
    const auto service = WireguardRecoverService::create(probe.probe, wanted);
    service->setRecoverDelegate(delegate);
    // Each loop supplies exactly as many failures as its limit, so for a wanted tunnel both would
    // fire.
    for (int i = 0; i < WireguardRecoverService::kHandshakeLimit; ++i) service->count(kHandshakeText);
    for (int i = 0; i < WireguardRecoverService::kSendLimit; ++i) service->count(kSendText);
    service->interfaceDidChange();
    static_cast<void>(service->recoverReason());
    EXPECT_TRUE(delegate->actions.values().empty());
    // No wait was begun either: the unwanted tunnel is turned away before the probe is consulted.
    EXPECT_EQ(waiter.checks.count(), 0u);
}

TEST_F(WireguardRecoverServiceTest, RecoverWithEmptyPerformsNothing) {
    service->recover(Reason::empty);
    settle();
    EXPECT_TRUE(actions().empty());
    EXPECT_EQ(waiter.checks.count(), 0u);
    EXPECT_EQ(service->recoverReason(), Reason::empty);
}

TEST_F(WireguardRecoverServiceTest, WithoutADelegateTheReasonIsStillReset) {
    service->setRecoverDelegate({});
    // The fourth failure reaches the limit with nobody to ask. Reason and counter must clear all
    // the same, so that later failures are counted from zero.
    for (int i = 0; i < 4; ++i) count(kHandshakeText);
    settle();
    EXPECT_EQ(service->recoverReason(), Reason::empty);
    EXPECT_EQ(service->handshakeCounter().counter, 0);
}

}  // namespace
}  // namespace grelwin
