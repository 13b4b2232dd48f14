/*
 * Checks notifications posted between separate connections on a private session bus, and the
 * lookup that tells whether a bus name is owned. An observer should hear a post only when the
 * notification name, the object and the sender's ownership of the expected bus name all match.
 * Silence can't be waited for, so the tests put the bus's handling in a known order and then count
 * what was heard.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUuid>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/DistributedNotificationCenter.h"
#include "platform/desktop/NameHasOwner.h"
#include "testbed/PrivateBus.h"
#include "testbed/TempDir.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using platform::DistributedNotificationCenter;

// The bus name whose owner is listened to. The posted object has the same text, but the two are
// matched separately, as the rows for another connection and another object show.
constexpr auto kMainName = "com.tavrin.test.Main";

// Connections of their own to a private session bus, each by a name of its own, closed at the end.
class PrivateSessionBus : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = testbed::PrivateBus::start(folder_.path(), testbed::PrivateBus::Type::session);
        ASSERT_TRUE(started) << started.error();
        bus_ = std::move(*started);
    }
    // Connections are closed by name while the bus is still running, after events already on their
    // way have been handled.
    void TearDown() override {
        testbed_desktop::drainUi();
        for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
    }

    // connectToBus() returns the existing connection when a name is reused, so a fresh UUID makes
    // each call a separate client of the bus. The name is kept for TearDown().
    QDBusConnection connect() {
        names_.push_back(QUuid::createUuid().toString());
        auto connection =
            QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), names_.back());
        EXPECT_TRUE(connection.isConnected());
        return connection;
    }
    // Returns once the bus has handled everything `connection` sent before: a call's answer comes
    // after them.
    static void settle(const QDBusConnection& connection) {
        (void)connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }

    testbed::TempDir folder_;
    std::unique_ptr<testbed::PrivateBus> bus_;
    std::vector<QString> names_;
};

TEST_F(PrivateSessionBus, HearsOnlyTheNamesOwnerPostingTheNameAndObject) {
    QDBusConnection listener = connect();
    QDBusConnection main = connect();
    QDBusConnection stranger = connect();
    int heard = 0;
    // Observed before the name has an owner, as a launcher does before the program starts.
    auto token = DistributedNotificationCenter(listener).observe(
        "terminationNotification", "com.tavrin.test.Main", kMainName, [&] { ++heard; });
    // The bus must have handled the subscription before the name gains its owner and the posts
    // begin.
    settle(listener);
    ASSERT_TRUE(main.registerService(kMainName));

    const struct {
        const char* what;
        QDBusConnection* sender;
        const char* name;
        const char* object;
    } unheard[] = {
        {"another connection", &stranger, "terminationNotification", "com.tavrin.test.Main"},
        {"another object", &main, "terminationNotification", "com.tavrin.test.Other"},
        {"another name", &main, "otherNotification", "com.tavrin.test.Main"},
    };
    for (const auto& each : unheard) {
        SCOPED_TRACE(each.what);
        // A post succeeds even when nobody hears it: the result tells of sending, not of delivery.
        EXPECT_TRUE(DistributedNotificationCenter(*each.sender).post(each.name, each.object));
        // The bus keeps order only within one connection. Settling each sender before the next
        // post extends that order across the stranger and main.
        settle(*each.sender);
    }
    // The bus delivers in the order it handled the posts: once this one is heard, so would the
    // ones before it have been.
    EXPECT_TRUE(DistributedNotificationCenter(main).post("terminationNotification", "com.tavrin.test.Main"));
    EXPECT_TRUE(testbed_desktop::waitForUi([&] { return heard > 0; }));
    // Picks up any further delivery, so that the count of 1 stands for the matching post alone.
    testbed_desktop::drainUi();
    EXPECT_EQ(heard, 1);

    token.cancel();
    EXPECT_TRUE(DistributedNotificationCenter(main).post("terminationNotification", "com.tavrin.test.Main"));
    // The order counts: once main is settled, the bus has already sent on its post, so a signal
    // for the listener would arrive ahead of the answer to the listener's own call. The drain
    // would then deliver it.
    settle(main);
    settle(listener);
    testbed_desktop::drainUi();
    EXPECT_EQ(heard, 1);
}

TEST_F(PrivateSessionBus, WithoutABusNothingIsPostedOrHeard) {
    DistributedNotificationCenter center{QDBusConnection(QString())};
    EXPECT_FALSE(center.post("terminationNotification", "com.tavrin.test.Main"));
    bool heard = false;
    // Observing without a bus still returns a token; its callback just doesn't run.
    auto token =
        center.observe("terminationNotification", "com.tavrin.test.Main", kMainName, [&] { heard = true; });
    testbed_desktop::drainUi();
    EXPECT_FALSE(heard);
}

TEST_F(PrivateSessionBus, NameHasOwnerAnswersForOwnedAndFreeNamesAndNoBus) {
    QDBusConnection asking = connect();
    QDBusConnection owner = connect();
    ASSERT_TRUE(owner.registerService(kMainName));
    constexpr auto kBound = std::chrono::seconds(2);
    EXPECT_TRUE(platform::nameHasOwner(asking, kMainName, kBound));
    EXPECT_FALSE(platform::nameHasOwner(asking, "com.tavrin.test.Nobody", kBound));
    // False stands for a free name and for a missing bus alike, so a caller can't tell them apart
    // by the result.
    EXPECT_FALSE(platform::nameHasOwner(QDBusConnection(QString()), kMainName, kBound));
    ASSERT_TRUE(owner.unregisterService(kMainName));
    // The same question now gets the opposite answer, so an earlier true must not be remembered.
    EXPECT_FALSE(platform::nameHasOwner(asking, kMainName, kBound));
}

}  // namespace
