/*
 * Runs Sandman against a mock of logind on a private message bus. A PrepareForSleep signal goes
 * from the mock over D-Bus to LogindSleepWatcher, which feeds a PowerEventSource, and from there
 * to the Sandman's handlers. The fixture starts the bus and points the system bus address at it; a
 * test that needs logind then starts the mock before the watcher, which does not start without the
 * service. Signals arrive asynchronously, so the tests wait on a Recorder or poll.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbus/DBusConnection.h"
#include "platform/power/LogindSleepWatcher.h"
#include "platform/power/PowerEventSource.h"
#include "platform_dbus_testing/DBusMock.h"
#include "tessary/Sandman.h"
#include "testbed/PrivateBus.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedEnv.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace {

using platform::DBusConnection;
using platform::LogindSleepWatcher;
using tessary::Sandman;

// A private bus standing in for the system bus, for the test's lifetime.
class SandmanLogindTest : public testing::Test {
protected:
    void SetUp() override {
        auto started = testbed::PrivateBus::start(folder_.path(), testbed::PrivateBus::Type::system);
        ASSERT_TRUE(started) << started.error();
        bus_ = std::move(*started);
        // Has to be set before openSystemBus() is called, so that the connection goes to the
        // private bus.
        environment_.set("DBUS_SYSTEM_BUS_ADDRESS", bus_->address());
    }
    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, in which case there may be no
        // bus to stop.
        if (bus_) {
            EXPECT_TRUE(bus_->stop());
        }
    }

    // logind's mock on the bus, and a source that a watcher of it feeds.
    void startLogindWatcher() {
        auto mock = platform_dbus_testing::DBusMock::start(bus_->address(), "logind", "org.freedesktop.login1");
        // A fatal assertion leaves just this helper, not the test, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(mock) << mock.error();
        mock_ = std::move(*mock);
        auto connection = DBusConnection::openSystemBus();
        ASSERT_TRUE(connection) << connection.error().description();
        source_ = platform::PowerEventSource::create();
        auto watcher = LogindSleepWatcher::start(*connection, source_);
        ASSERT_TRUE(watcher) << watcher.error().description();
        watcher_ = std::move(*watcher);
    }

    // Members are destroyed in reverse order: the watcher and the source go first, then the mock,
    // the bus and the environment, and last the folder the bus was started in.
    testbed::TempDir folder_;
    testbed::ScopedEnv environment_;
    std::unique_ptr<testbed::PrivateBus> bus_;
    std::unique_ptr<platform_dbus_testing::DBusMock> mock_;
    std::shared_ptr<platform::PowerEventSource> source_;
    std::shared_ptr<LogindSleepWatcher> watcher_;
};

TEST_F(SandmanLogindTest, PrepareForSleepGivesSleepThenWake) {
    ASSERT_NO_FATAL_FAILURE(startLogindWatcher());

    testbed::Recorder<Sandman::Event> heard;
    // Declared after the recorder, so it is destroyed first; its handlers hold a reference to the
    // recorder.
    auto sandman = Sandman::create(source_);
    sandman->on(Sandman::Event::sleep, [&] { heard.record(Sandman::Event::sleep); });
    sandman->on(Sandman::Event::wake, [&] { heard.record(Sandman::Event::wake); });

    // true announces the coming sleep and false the return from it, so the loop gives sleep and
    // then wake.
    for (const bool start : {true, false}) {
        auto emitted = mock_->emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                           "PrepareForSleep", {start});
        ASSERT_TRUE(emitted) << emitted.error();
    }

    ASSERT_TRUE(heard.waitForCount(2));
    EXPECT_EQ(heard.values(), (std::vector<Sandman::Event>{Sandman::Event::sleep, Sandman::Event::wake}));
    watcher_.reset();
    EXPECT_TRUE(mock_->stop());
}

// logind lets the machine sleep only once every delay inhibitor is released, so the sleep
// handlers run before the sleep: the inhibitor is held while someone listens, still held while
// the sleep handlers run, released after them, and taken again after the wake.
TEST_F(SandmanLogindTest, ADelayInhibitorHoldsTheSleepUntilTheSleepHandlersRan) {
    ASSERT_NO_FATAL_FAILURE(startLogindWatcher());
    auto inhibitors = [&] {
        auto listed = mock_->logindInhibitors();
        EXPECT_TRUE(listed) << listed.error();
        // The substitute equals neither of the lists expected below, so a failed listing cannot
        // pass for "no inhibitors".
        return listed.value_or(std::vector<std::string>{"unreadable"});
    };
    // One text for each inhibitor, in the order what, who, why and mode; the comparison depends on
    // this exact form.
    const std::vector<std::string> held{"sleep " + std::string(LogindSleepWatcher::kInhibitorWho) + " " +
                                        std::string(LogindSleepWatcher::kInhibitorWhy) + " delay"};
    const std::vector<std::string> none;
    auto settled = [&](const std::vector<std::string>& expected) {
        // Draining the source's queue lets work already queued there finish before the listing is
        // read. Polling covers the calls that are still under way on the bus.
        return testbed::waitFor([&] {
            source_->queue()->sync([] {});
            return inhibitors() == expected;
        });
    };

    source_->queue()->sync([] {});
    EXPECT_EQ(inhibitors(), none) << "nobody listens yet";

    testbed::Recorder<std::vector<std::string>> heldAtSleep;
    testbed::Recorder<std::vector<std::string>> heldAtWake;
    // Each handler takes its listing while it runs, which records the inhibitors at that moment
    // rather than some time after the event.
    auto sandman = Sandman::with([&] { heldAtSleep.record(inhibitors()); },
                                 [&] { heldAtWake.record(inhibitors()); }, source_);
    EXPECT_TRUE(settled(held)) << "the Inhibit call is made once someone listens";

    auto slept = mock_->emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                                     {true});
    ASSERT_TRUE(slept) << slept.error();
    ASSERT_TRUE(heldAtSleep.waitForCount(1));
    EXPECT_EQ(heldAtSleep.values().front(), held) << "released before the sleep handlers ran";
    EXPECT_TRUE(settled(none)) << "not released after the sleep handlers ran";

    auto woke = mock_->emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                                    {false});
    ASSERT_TRUE(woke) << woke.error();
    ASSERT_TRUE(heldAtWake.waitForCount(1));
    // What the wake handler saw is not compared: the inhibitor has to come back, but the test sets
    // no order between that and the handler.
    EXPECT_TRUE(settled(held)) << "not taken again after the wake";

    // The watcher is still running here, so the release has to follow from the last listener
    // leaving.
    sandman.reset();
    EXPECT_TRUE(settled(none)) << "kept after the last listener left";
    watcher_.reset();
    EXPECT_TRUE(mock_->stop());
}

TEST_F(SandmanLogindTest, WithoutLogindOnTheBusTheWatcherDoesNotStart) {
    auto connection = DBusConnection::openSystemBus();
    ASSERT_TRUE(connection) << connection.error().description();
    // The bus is up but nobody owns logind's name. start() has to report that as ENOENT in the
    // connection's error domain instead of returning a watcher.
    auto watcher = LogindSleepWatcher::start(*connection, platform::PowerEventSource::create());
    ASSERT_FALSE(watcher);
    EXPECT_TRUE(watcher.error().is(DBusConnection::kErrorDomain, ENOENT)) << watcher.error().description();
}

}  // namespace
