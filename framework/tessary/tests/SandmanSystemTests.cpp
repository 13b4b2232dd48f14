#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dbus/DBusConnection.h"
#include "platform/power/LogindSleepWatcher.h"
#include "platform/power/PowerEventSource.h"
#include "platform_dbus_testing/DBusMock.h"
#include "tessary/Sandman.h"
#include "testbed/PrivateBus.h"
#include "testbed/ScopedEnv.h"
#include "testbed/TempDir.h"

namespace {

using namespace std::chrono_literals;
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
        environment_.set("DBUS_SYSTEM_BUS_ADDRESS", bus_->address());
    }
    void TearDown() override {
        if (bus_) {
            EXPECT_TRUE(bus_->stop());
        }
    }

    testbed::TempDir folder_;
    testbed::ScopedEnv environment_;
    std::unique_ptr<testbed::PrivateBus> bus_;
};

TEST_F(SandmanLogindTest, PrepareForSleepGivesSleepThenWake) {
    auto mock = platform_dbus_testing::DBusMock::start(bus_->address(), "logind", "org.freedesktop.login1");
    ASSERT_TRUE(mock) << mock.error();
    auto connection = DBusConnection::openSystemBus();
    ASSERT_TRUE(connection) << connection.error().description();
    auto source = platform::PowerEventSource::create();
    auto watcher = LogindSleepWatcher::start(*connection, source);
    ASSERT_TRUE(watcher) << watcher.error().description();

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Sandman::Event> heard;
    auto note = [&](Sandman::Event event) {
        return [&, event] {
            std::lock_guard lock(mutex);
            heard.push_back(event);
            changed.notify_all();
        };
    };
    auto sandman = Sandman::create(source);
    sandman->on(Sandman::Event::sleep, note(Sandman::Event::sleep));
    sandman->on(Sandman::Event::wake, note(Sandman::Event::wake));

    for (const bool start : {true, false}) {
        auto emitted = (*mock)->emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                           "PrepareForSleep", {start});
        ASSERT_TRUE(emitted) << emitted.error();
    }

    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard, (std::vector<Sandman::Event>{Sandman::Event::sleep, Sandman::Event::wake}));
    lock.unlock();
    watcher->reset();
    EXPECT_TRUE((*mock)->stop());
}

TEST_F(SandmanLogindTest, WithoutLogindOnTheBusTheWatcherDoesNotStart) {
    auto connection = DBusConnection::openSystemBus();
    ASSERT_TRUE(connection) << connection.error().description();
    auto watcher = LogindSleepWatcher::start(*connection, platform::PowerEventSource::create());
    ASSERT_FALSE(watcher);
    EXPECT_TRUE(watcher.error().is(DBusConnection::kErrorDomain, ENOENT)) << watcher.error().description();
}

}  // namespace
