/*
 * Exercises DBusConnection against a real private bus. Signals are sent from a separate connection
 * and so travel through the daemon; handlers run on the bus thread and record what they get, and
 * the test waits on the recorder before it compares. The test of failing opens needs no bus and
 * stands outside the fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/dbus/DBusConnection.h"
#include "ConnectedBusTest.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedEnv.h"
#include "testbed/TempDir.h"

namespace {

using namespace std::chrono_literals;
using platform::DBusConnection;
using platform::DBusSignal;
using platform::DBusValue;

// What a handler received, from the bus thread.
using Received = testbed::Recorder<DBusSignal>;

class DBusConnectionTest : public dbus_test::ConnectedBusTest {
protected:
    void send(const std::string& member, const std::vector<DBusValue>& arguments) {
        auto sent = platform_dbus_testing::sendSignal(address(), "/com/tavrin/Test", "com.tavrin.Test", member,
                                                      arguments);
        // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
        ASSERT_TRUE(sent) << sent.error();
    }
};

TEST_F(DBusConnectionTest, MatchedSignalArrivesWithItsArgumentsAndOthersDoNot) {
    Received received;
    auto match = connection_->matchSignal({.path = "/com/tavrin/Test", .interface = "com.tavrin.Test", .member = "Ping"},
                                          [&](const DBusSignal& signal) { received.record(signal); });
    ASSERT_TRUE(match) << match.error().description();
    const std::vector<DBusValue> arguments = {true, std::int64_t{-5}, std::uint64_t{7}, 1.5, std::string("text")};

    // Sent ahead of "Ping", so that a match ignoring the member would be expected to have recorded
    // it by the time "Ping" arrives.
    send("Other", {std::string("not for us")});
    send("Ping", arguments);

    ASSERT_TRUE(received.waitForCount(1));
    const auto signals = received.values();
    // The wait is for at least one signal; this makes sure there was just one.
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals[0].member, "Ping");
    EXPECT_EQ(signals[0].path, "/com/tavrin/Test");
    EXPECT_EQ(signals[0].interface, "com.tavrin.Test");
    EXPECT_EQ(signals[0].arguments, arguments);
}

TEST_F(DBusConnectionTest, DroppedMatchHearsNothingMore) {
    Received dropped;
    Received kept;
    auto first = connection_->matchSignal({.member = "Ping"}, [&](const DBusSignal& signal) { dropped.record(signal); });
    auto second = connection_->matchSignal({.member = "Ping"}, [&](const DBusSignal& signal) { kept.record(signal); });
    ASSERT_TRUE(first && second);

    // Resets the match held inside the expected, not the expected itself.
    first->reset();
    send("Ping", {});

    // The second match shows that the signal has come through, so the emptiness checked next is
    // not merely a signal still on its way.
    ASSERT_TRUE(kept.waitForCount(1));
    EXPECT_TRUE(dropped.values().empty());
}

TEST_F(DBusConnectionTest, NameHasOwnerTellsOwnedFromUnowned) {
    // A failed query holds no value and equals neither true nor false, so it fails the check as
    // well.
    EXPECT_EQ(connection_->nameHasOwner("org.freedesktop.DBus"), true);
    EXPECT_EQ(connection_->nameHasOwner("com.tavrin.Nobody"), false);
}

TEST(DBusConnectionOpenTest, MissingBusFailsWithItsErrno) {
    testbed::TempDir folder;
    const auto missing = "unix:path=" + (folder.path() / "none").string();
    auto opened = DBusConnection::open(missing);
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().is(DBusConnection::kErrorDomain, ENOENT)) << opened.error().description();

    // Set before the open below, so that the system bus address leads to the missing socket and
    // not to the machine's real bus.
    testbed::ScopedEnv environment{{"DBUS_SYSTEM_BUS_ADDRESS", missing}};
    auto system = DBusConnection::openSystemBus();
    ASSERT_FALSE(system);
    EXPECT_TRUE(system.error().is(DBusConnection::kErrorDomain, ENOENT)) << system.error().description();
}

}  // namespace
