/*
 * Checks how the status handler turns a connection's changes into reports for observers and
 * one-shot closures. The fixture gives the handler a manager and an observer but does not start
 * it, so each test decides whether changes are watched. changeStatus() on the fake connection
 * drives watched reports, and forceHandle() produces one on request. Reports are delivered before
 * these calls return, which is why the tests compare results without waiting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testbed/LogCapture.h"
#include "RecordingStatusObserver.h"
#include "partola/VPNStatusHandler.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform_systemvpn_testing/FakeSystemVPNManager.h"

namespace partola {
namespace {

using platform::SystemVPNStatus;
using platform_systemvpn_testing::FakeSystemVPNConnection;
using platform_systemvpn_testing::FakeSystemVPNManager;
using tessary::VPNStatus;
using testing::RecordingStatusObserver;

// A handler watching a fake manager, with one observer without a queue (told on the reporting
// thread, so every report is recorded before the call that caused it returns).
class VPNStatusHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Handling is left unstarted: tests that need changes to be heard call startHandling(),
        // while forceHandle() works without it.
        handler_->setManager(manager_);
        handler_->addObserver(observer_);
    }

    std::vector<VPNStatus> seen() const { return observer_->statuses.values(); }

    const std::shared_ptr<FakeSystemVPNManager> manager_ = FakeSystemVPNManager::create();
    const std::shared_ptr<VPNStatusHandler> handler_ = VPNStatusHandler::create();
    const std::shared_ptr<RecordingStatusObserver> observer_ = RecordingStatusObserver::create();
};

TEST_F(VPNStatusHandlerTest, SystemStatusesAreReportedByNameAndUnknownNumbersAsInvalidWithALogLine) {
    const testbed::LogCapture log;
    // Numbers 0 to 5 are the known statuses; 6 and -1 lie just outside on either side and must
    // become invalid. A genuine 0 gives invalid too, but without a log line.
    const struct {
        std::int64_t system;
        VPNStatus reported;
    } cases[] = {
        {0, VPNStatus::invalid},       {1, VPNStatus::disconnected}, {2, VPNStatus::connecting},
        {3, VPNStatus::connected},     {4, VPNStatus::reasserting},  {5, VPNStatus::disconnecting},
        {6, VPNStatus::invalid},       {-1, VPNStatus::invalid},
    };
    handler_->startHandling();

    for (const auto& c : cases) {
        manager_->fakeConnection()->changeStatus(static_cast<SystemVPNStatus>(c.system));
        // Ends the test when nothing was reported, since back() on an empty vector is undefined.
        ASSERT_FALSE(seen().empty());
        EXPECT_EQ(seen().back(), c.reported) << c.system;
    }

    // Equal sizes show that each change caused exactly one report, including the unknown ones.
    EXPECT_EQ(seen().size(), std::size(cases));
    const auto unknown = log.lines("[VPNStatus]: Unknown Status ¯\\_(ツ)_/¯ ¯\\_(ツ)_/¯ ¯\\_(ツ)_/¯ ");
    // Two lines are expected, for 6 and -1. The assertion also protects the indexing that follows.
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_TRUE(unknown[0].ends_with(" 6")) << unknown[0];
    EXPECT_TRUE(unknown[1].ends_with(" -1")) << unknown[1];
}

// A report needs the right sender as well as the right notification name. Another connection, an
// unrelated object and a missing object are all ignored, and after stopHandling() the watched
// connection is ignored too.
TEST_F(VPNStatusHandlerTest, OnlyTheWatchedConnectionIsHeard) {
    handler_->startHandling();
    const auto center = platform::NotificationCenter::defaultCenter();
    const std::string name(platform::kSystemVPNStatusDidChangeNotification);

    FakeSystemVPNConnection::create()->changeStatus(SystemVPNStatus::connected);
    center->post(name, std::make_shared<int>(3));
    center->post(name);
    EXPECT_TRUE(seen().empty());

    manager_->fakeConnection()->changeStatus(SystemVPNStatus::connecting);
    handler_->stopHandling();
    manager_->fakeConnection()->changeStatus(SystemVPNStatus::connected);
    EXPECT_EQ(seen(), std::vector{VPNStatus::connecting});
}

TEST_F(VPNStatusHandlerTest, StartHandlingWithoutAManagerRegistersNothing) {
    const auto unwatched = VPNStatusHandler::create();
    unwatched->addObserver(observer_);

    unwatched->startHandling();
    // The observer is also registered with the fixture's handler, but that one is never started
    // here, so a report could come only from the handler under test.
    manager_->fakeConnection()->changeStatus(SystemVPNStatus::connecting);
    EXPECT_TRUE(seen().empty());

    unwatched->setManager(manager_);
    // The earlier start without a manager does not stand in the way: once a manager is set,
    // starting again takes effect.
    unwatched->startHandling();
    manager_->fakeConnection()->changeStatus(SystemVPNStatus::connected);
    EXPECT_EQ(seen(), std::vector{VPNStatus::connected});
}

// Three forced reports reach the same observer: reasserting from the live manager, disconnected
// from a handler that never had one, and disconnected again after the manager has ended.
TEST_F(VPNStatusHandlerTest, ForceHandleReportsTheCurrentStatusOrDisconnectedWithoutAManager) {
    manager_->fakeConnection()->setStatus(SystemVPNStatus::reasserting);
    handler_->forceHandle();

    const auto unwatched = VPNStatusHandler::create();
    unwatched->addObserver(observer_);
    int disconnectedRuns = 0;
    // One-shots run on forced reports too, not just on changes of the connection.
    unwatched->on(VPNStatus::disconnected, [&disconnectedRuns] { ++disconnectedRuns; });
    unwatched->forceHandle();

    // The manager is held weakly: once it ends, the handler reports disconnected.
    handler_->setManager(FakeSystemVPNManager::create());
    // The manager passed above was a temporary and ended with that statement, so the handler's
    // weak pointer has already expired.
    handler_->forceHandle();

    EXPECT_EQ(seen(), (std::vector{VPNStatus::reasserting, VPNStatus::disconnected, VPNStatus::disconnected}));
    EXPECT_EQ(disconnectedRuns, 1);
}

TEST_F(VPNStatusHandlerTest, AOneShotRunsAtTheFirstReportOfItsStatusOnlyAndOthersStay) {
    handler_->startHandling();
    std::vector<std::string> runs;
    handler_->on(VPNStatus::connected, [&runs] { runs.push_back("connected"); });
    handler_->on(VPNStatus::disconnected, [&runs] { runs.push_back("disconnected"); });

    manager_->fakeConnection()->changeStatus(SystemVPNStatus::connected);
    // The same status is reported a second time; the closure is used up by the first report and
    // must not run again, whereas the observer hears both.
    manager_->fakeConnection()->changeStatus(SystemVPNStatus::connected);
    EXPECT_EQ(runs, std::vector<std::string>{"connected"});

    manager_->fakeConnection()->changeStatus(SystemVPNStatus::disconnected);
    EXPECT_EQ(runs, (std::vector<std::string>{"connected", "disconnected"}));
    // Observers hear every report, and before the one-shots.
    EXPECT_EQ(seen(), (std::vector{VPNStatus::connected, VPNStatus::connected, VPNStatus::disconnected}));
}

}  // namespace
}  // namespace partola
