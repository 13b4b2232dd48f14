/*
 * Drives a runner with scripted back-ends that report on the calling thread, and checks what comes
 * out: statuses for observers, engine events, breadcrumbs and log lines. A test hands a back-end
 * to the runner with `run()` or `attach()`, then plays the tunnel through `report()` and `fail()`.
 * Because those calls are synchronous, the results can be read straight afterwards; the last test,
 * whose observer has its own queue, has to drain that queue first. The recurring question is which
 * reports count: repeats, reports from a back-end already left, and reports from an earlier
 * attempt.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "EngineRecords.h"
#include "testbed/LogCapture.h"
#include "RecordingStatusObserver.h"
#include "ScriptedBackend.h"
#include "ScriptedServerSource.h"
#include "conduxa/VPNRunner.h"
#include "platform/dispatch/DispatchQueue.h"

namespace conduxa {
namespace {

using tessary::VPNStatus;
using testing::ScriptedBackend;

struct RunnerTest : ::testing::Test {
    // The log capture and the records are declared ahead of the runner, so they exist before it is
    // created and outlive the fixture's reference to it.
    testbed::LogCapture log;
    testing::EngineRecords records;
    std::shared_ptr<VPNRunner> runner = VPNRunner::create();
    std::shared_ptr<partola::testing::RecordingStatusObserver> observer = partola::testing::RecordingStatusObserver::create();

    RunnerTest() { runner->addObserver(observer); }

    // With the default empty `onStart`, `start()` returns true without reporting a status, so the
    // test decides when each one arrives. The script's own default would play connecting and
    // connected at once.
    static std::shared_ptr<ScriptedBackend> backend(std::vector<VPNStatus> onStart = {}) {
        return std::make_shared<ScriptedBackend>(ScriptedBackend::Script{.onStart = std::move(onStart), .failure = std::nullopt});
    }
};

TEST_F(RunnerTest, RepeatedConnectedNotifiesOnceButRecordsEachTime) {
    const auto first = backend();
    ASSERT_TRUE(runner->run(first, testing::server("de", "wg"), partola::VPNPreferences(false), "de"));
    first->report(VPNStatus::connected);
    first->report(VPNStatus::connected);
    // The leading `connecting` comes from the runner, since this back-end's script reports nothing
    // on start.
    EXPECT_EQ(observer->statuses.values(), (std::vector{VPNStatus::connecting, VPNStatus::connected}));
    EXPECT_EQ(records.events().values(),
              (std::vector{tessary::EngineEvent::connectionSuccess("de"), tessary::EngineEvent::connectionSuccess("de")}));
    EXPECT_EQ(records.breadcrumbCount("VPN Connected"), 2u);
    EXPECT_EQ(log.lines("vpnStatusDidChange(status:), connected").size(), 2u);
}

TEST_F(RunnerTest, DisconnectedWhileDisconnectedNotifiesNobodyButLeavesTheBreadcrumb) {
    const auto attached = backend();
    runner->attach(attached);  // reports disconnected, the runner's own status
    EXPECT_EQ(observer->statuses.count(), 0u);
    const std::vector<testing::Breadcrumb> expected{{"VPN Disconnected", tessary::EventCategory::vpn, std::nullopt}};
    EXPECT_EQ(records.breadcrumbs().values(), expected);
}

TEST_F(RunnerTest, ARunLeavesThePreviousBackendBeforeStartingTheNext) {
    const auto first = backend();
    const auto second = backend();
    runner->run(first, testing::server("de", "wg"), partola::VPNPreferences(false), "de");
    runner->run(second, testing::server("fr", "wg"), partola::VPNPreferences(false), "fr");
    // With the handler cleared, `fail("late")` below finds nothing to call, so no failure event
    // can be recorded for the region already left.
    EXPECT_FALSE(first->onFailHandler());
    first->report(VPNStatus::connected);
    first->fail("late");
    // Two runs give one `connecting`: the status was already that when the second began, and the
    // first back-end's late `connected` adds nothing.
    EXPECT_EQ(observer->statuses.values(), std::vector{VPNStatus::connecting});
    EXPECT_EQ(records.events().count(), 0u);
    EXPECT_EQ(runner->manager(), second);
}

// A back-end's report that reaches the runner after it began a later attempt (a notice already
// under way when the runner left that back-end) belongs to the earlier attempt and is dropped;
// the same back-end started again for the later attempt is heard as that attempt's.
TEST_F(RunnerTest, AStatusOfAnEarlierAttemptIsNeverToldUnderALaterOne) {
    // Keeps telling every observer it ever had, as a notice taken before the removal does.
    struct LingeringBackend : ScriptedBackend {
        using ScriptedBackend::ScriptedBackend;
        // Doing nothing here keeps the runner registered after it leaves. With the inherited
        // removal the late report might never reach the runner, and its dropping would go
        // untested.
        void removeObserver(const tessary::VPNStatusObserver*) override {}
    };
    const auto lingering = std::make_shared<LingeringBackend>(
        ScriptedBackend::Script{.onStart = {VPNStatus::connecting}, .failure = std::nullopt});
    runner->run(lingering, testing::server("de", "ikev2"), partola::VPNPreferences(false), "de");
    // Begins a later attempt without starting a back-end, so the next report still belongs to the
    // "de" run.
    runner->prepare();
    lingering->report(VPNStatus::disconnected);
    EXPECT_EQ(observer->statuses.values(), (std::vector{VPNStatus::connecting, VPNStatus::connecting}));
    EXPECT_EQ(runner->status(), VPNStatus::connecting);

    runner->run(lingering, testing::server("fr", "ikev2"), partola::VPNPreferences(false), "fr");
    lingering->report(VPNStatus::disconnected);
    EXPECT_EQ(observer->statuses.values(),
              (std::vector{VPNStatus::connecting, VPNStatus::connecting, VPNStatus::disconnected}));
    // Two `disconnected` reports, one breadcrumb: the dropped report leaves no trace here either.
    EXPECT_EQ(records.breadcrumbCount("VPN Disconnected"), 1u);
}

TEST_F(RunnerTest, ServerAndPreferencesReachTheBackendUnchanged) {
    auto record = testing::server("de", "udp", {"10.0.0.1"}, "198.51.100.7:1194");
    record.dns = std::vector<std::string>{"10.0.0.53"};
    record.dnsGuard = std::vector<std::string>{"10.0.0.54"};
    record.username = "user";
    record.password = "PASSWORD-SENTINEL";
    record.config = "CONFIG-SENTINEL";
    record.port = 1194;
    const auto started = backend();
    runner->run(started, record, partola::VPNPreferences(true), "de");
    // A scripted back-end starts with this preference false, so true must have come through
    // `run()`.
    EXPECT_TRUE(started->preferences().shouldEnableGuardDNS);
    ASSERT_EQ(started->startedWith.count(), 1u);
    EXPECT_EQ(started->startedWith.values()[0], serverInfo(record));
    // These fields are also compared with the record itself, because the check above would still
    // pass if `serverInfo()` lost one of them.
    EXPECT_EQ(started->startedWith.values()[0].dns, record.dns);
    EXPECT_EQ(started->startedWith.values()[0].dnsGuard, record.dnsGuard);
    EXPECT_EQ(started->startedWith.values()[0].password, "PASSWORD-SENTINEL");

    const auto lines = log.lines("run using manager: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("PASSWORD-SENTINEL"), std::string::npos);
    EXPECT_EQ(lines[0].find("CONFIG-SENTINEL"), std::string::npos);
    // Shows that the line does describe the run, so the missing password and config are not due to
    // an empty message.
    EXPECT_NE(lines[0].find("shouldEnableGuardDNS: true"), std::string::npos);
}

TEST_F(RunnerTest, OneFailureReportIsOneFailureEventWithTheRegionAndTheMessage) {
    const auto started = backend({VPNStatus::connecting});
    runner->run(started, testing::server("de", "udp"), partola::VPNPreferences(false), "de");
    started->fail("handshake timed out");
    EXPECT_EQ(records.events().values(),
              std::vector{tessary::EngineEvent::connectionFailure("de", "handshake timed out")});
    // `fail()` calls the handler and reports no status, so a failure text alone must not move the
    // runner out of connecting.
    EXPECT_EQ(runner->status(), VPNStatus::connecting);
}

TEST_F(RunnerTest, RefusedStartLeavesTheStatusConnectingAndKeepsObserving) {
    // A false `startResult` makes `start()` return before it reports anything.
    const auto refusing = std::make_shared<ScriptedBackend>(ScriptedBackend::Script{.startResult = false, .failure = std::nullopt});
    EXPECT_FALSE(runner->run(refusing, testing::server("de", "udp"), partola::VPNPreferences(false), "de"));
    EXPECT_EQ(runner->status(), VPNStatus::connecting);
    refusing->report(VPNStatus::disconnected);
    EXPECT_EQ(observer->statuses.values(), (std::vector{VPNStatus::connecting, VPNStatus::disconnected}));
}

// A tunnel's end followed at once by the next start is two changes for an observer whose queue is
// busy meanwhile, not two starts: the controller tells a failed reconnect by that end.
TEST_F(RunnerTest, AnObserverOnABusyQueueHearsEveryChangeInOrder) {
    const auto queue = platform::DispatchQueue::serial("busy observer");
    const auto queued = partola::testing::RecordingStatusObserver::create();
    runner->addObserver(queued, queue);
    std::promise<void> release;
    // Occupies the serial queue until the promise is set, so every notice below has to wait behind
    // this block. The future is shared because a plain one would make the closure impossible to
    // copy.
    queue->async([busy = release.get_future().share()] { busy.wait(); });

    const auto old = backend();
    runner->run(old, testing::server("de", "wg"), partola::VPNPreferences(false), "de");
    old->report(VPNStatus::connected);
    old->report(VPNStatus::disconnected);
    runner->run(backend(), testing::server("fr", "wg"), partola::VPNPreferences(false), "fr");
    release.set_value();
    // On a serial queue this returns after the blocks queued earlier have run, so the recorded
    // list is complete when it is read.
    queue->sync([] {});

    // Each notice must carry the status it was sent for. Delivering just the latest status would
    // lose the `disconnected` between the two starts.
    EXPECT_EQ(queued->statuses.values(), (std::vector{VPNStatus::connecting, VPNStatus::connected,
                                                       VPNStatus::disconnected, VPNStatus::connecting}));
}

}  // namespace
}  // namespace conduxa
