/*
 * These tests cover what the manager does by itself when the network or a sleep takes the tunnel
 * away. Network changes are played by calling the probe's handlers directly, sleep and wake by
 * reporting power events, and the delays after a wake by moving a virtual clock. Handlers log
 * their progress, and the tests wait for those lines before they go on, since a clock moved before
 * a timer is set would not count towards it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "IKEv2Fixture.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/WaitFor.h"

namespace nevari {
namespace {

using testing::IKEv2ManagerTest;
using Status = platform::SystemVPNStatus;

struct IKEv2RecoveryTest : IKEv2ManagerTest {
    // Started on the first of two addresses, and up; the probe's first reading (reachable) heard.
    void connectFirst() {
        manager->setServer(server({"192.0.2.1", "192.0.2.2"}));
        manager->start();
        ASSERT_TRUE(waitForStarts(1));
        report(Status::connected);
        // Left unawaited, this first reading could arrive after a loss played by the test and be
        // taken for the network's return.
        ASSERT_TRUE(logged("Reachable"));
    }
    void networkLost() { probe->whenUnreachable()(probe); }
    void networkBack() { probe->whenReachable()(probe); }
    bool logged(const std::string& needle) {
        return testbed::waitFor([&] { return !log.lines(needle).empty(); });
    }
};

TEST_F(IKEv2RecoveryTest, LossWhileUpReportsNoInternetAndDisconnectsWithoutReconnecting) {
    connectFirst();
    networkLost();
    ASSERT_EQ(failures.values(), std::vector<std::string>{"NoInternetAccess"});
    EXPECT_EQ(manager->disconnectReason(), DisconnectReason::unreachable);
    EXPECT_EQ(connection()->stopCount(), 1u);
    report(Status::disconnected);
    EXPECT_TRUE(startsStayAt(1));

    // The network's return starts over from the first address.
    networkBack();
    ASSERT_TRUE(waitForStarts(2));
    EXPECT_EQ(savedAddresses().back(), "192.0.2.1");
    EXPECT_EQ(manager->disconnectReason(), DisconnectReason::connectionFailed);
}

TEST_F(IKEv2RecoveryTest, LossAndReturnWhileStoppedOnlyLog) {
    networkLost();
    networkBack();
    settle();
    EXPECT_EQ(failures.count(), 0u);
    EXPECT_EQ(connection()->stopCount(), 0u);
    EXPECT_TRUE(system->calls().empty());
    EXPECT_EQ(log.lines("Unreachable").size(), 1u);
    // The two needles differ in case, so the "Unreachable" line is not counted as a "Reachable"
    // one.
    EXPECT_EQ(log.lines("Reachable").size(), 1u);
    EXPECT_EQ(manager->disconnectReason(), DisconnectReason::stopped);
}

// Sleep with the tunnel up, wake: three seconds later the tunnel is checked, and one that went
// down over sleep without anybody stopping it comes back from the first address a second later.
TEST_F(IKEv2RecoveryTest, WakeAfterSleepWhileUpRestartsATunnelThatWentDown) {
    struct Case {
        const char* name;
        Status atWake;
        bool restarts;
    } cases[] = {{"went down", Status::disconnected, true}, {"still up", Status::connected, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        platform::ScopedVirtualClock clock;
        // Log and connection are shared by both rows, so each row measures growth from the counts
        // it finds.
        const auto starts = connection()->starts().size();
        const auto restarts = log.lines("Restart").size();
        manager->setServer(server({"192.0.2.1", "192.0.2.2"}));
        connection()->setStatus(Status::disconnected);
        manager->start();
        ASSERT_TRUE(waitForStarts(starts + 1));
        report(Status::connected);
        const auto checks = log.lines("Start RunLoop").size();
        const auto validations = log.lines("Validate Connection").size();

        power->report(platform::PowerEvent::sleep);
        power->queue()->sync([] {});  // the sleep handler has seen the tunnel up
        connection()->setStatus(row.atWake);  // changed over sleep without a notice
        power->report(platform::PowerEvent::wake);
        // This line shows that the wake handler has asked for the check; only then may the clock
        // move.
        ASSERT_TRUE(testbed::waitFor([&] { return log.lines("Validate Connection").size() > validations; }));
        clock.advance(std::chrono::milliseconds(2999));
        clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(testbed::waitFor([&] { return log.lines("Start RunLoop").size() > checks; }));
        if (!row.restarts) {
            // Lets the restart delay pass as well, so that a restart wrongly scheduled would show
            // up as a further start.
            clock.advance(std::chrono::seconds(1));
            EXPECT_TRUE(startsStayAt(starts + 1));
            EXPECT_EQ(log.lines("Restart").size(), restarts);
            continue;
        }
        // The restart has its own one-second delay, so its log line must be seen before the clock
        // moves again.
        ASSERT_TRUE(testbed::waitFor([&] { return log.lines("Restart").size() > restarts; }));
        clock.advance(std::chrono::seconds(1));
        // One start came from the test's own `start`, the second from the recovery.
        ASSERT_TRUE(waitForStarts(starts + 2));
        EXPECT_EQ(savedAddresses().back(), "192.0.2.1");
    }
}

TEST_F(IKEv2RecoveryTest, SleepWhileDownSchedulesNoCheck) {
    connection()->setStatus(Status::disconnected);
    power->report(platform::PowerEvent::sleep);
    power->report(platform::PowerEvent::wake);
    // Waiting for the wake to be handled gives the absence checked next its meaning.
    ASSERT_TRUE(testbed::waitFor([&] { return !log.lines("WAKE UP").empty(); }));
    EXPECT_TRUE(log.lines("Validate Connection").empty());
}

}  // namespace
}  // namespace nevari
