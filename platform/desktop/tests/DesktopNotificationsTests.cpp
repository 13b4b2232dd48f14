/*
 * Drives the notification sender against a mock server and checks what reaches the server and what
 * the caller is told. A request is scheduled with a delay, virtual time is advanced past it, and
 * the result comes back through a callback into an Outcomes. Virtual time moves only the delay;
 * the server's answer crosses a real bus, so tests wait for the result before they read the
 * recorded calls.
 */
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/DesktopNotifications.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/PrivateBus.h"
#include "testbed/TempDir.h"
#include "testbed_desktop/QtDBusMock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using platform::DesktopNotifications;

const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// Collects the results handed to one or more requests, in order of arrival. The recorder captures
// this object's address, so it must stay in place until each callback has run or been dropped.
struct Outcomes {
    std::vector<std::expected<std::uint32_t, std::string>> results;
    DesktopNotifications::Delivered recorder() {
        return [this](std::expected<std::uint32_t, std::string> result) {
            results.push_back(std::move(result));
        };
    }
};

// dbusmock's notification server on a private session bus; time stepped by a virtual clock.
class DesktopNotificationsTest : public ::testing::Test {
protected:
    // The order matters: the mock needs the bus's address, and the sender needs the mock's
    // connection. A failed ASSERT leaves early, before the missing piece is used.
    void SetUp() override {
        auto bus = testbed::PrivateBus::start(folder_.path(), testbed::PrivateBus::Type::session);
        ASSERT_TRUE(bus) << bus.error();
        bus_ = std::move(*bus);
        auto mock = testbed_desktop::QtDBusMock::start(bus_->address(), "notification_daemon", "{}",
                                                       QStringLiteral("org.freedesktop.Notifications"));
        ASSERT_TRUE(mock) << mock.error();
        mock_ = std::move(*mock);
        notifications_ = DesktopNotifications::create(mock_->bus(), "Tavrin", "com.tavrin.test.App");
    }
    // Pending events are handled while the bus, the mock and the sender still exist, as members
    // are destroyed only after this.
    void TearDown() override { testbed_desktop::drainUi(); }

    // Draining after the step lets work that has just come due run before the test looks at the
    // calls.
    void advance(std::chrono::milliseconds by) {
        clock_.advance(by);
        testbed_desktop::drainUi();
    }
    std::vector<QVariantList> notifyCalls() {
        return mock_->methodCalls(kNotificationsPath, QStringLiteral("Notify"));
    }
    // The count is a total since the Outcomes was made, not the number of new results, so a test
    // that reuses one waits for 1, then 2, then 3.
    bool waitForResults(const Outcomes& outcomes, std::size_t count) {
        return testbed_desktop::waitForUi([&] { return outcomes.results.size() >= count; });
    }

    // Members are destroyed in reverse order: the sender's handle goes first, then the mock, the
    // bus and its folder, and the clock last.
    platform::ScopedVirtualClock clock_;
    testbed::TempDir folder_;
    std::unique_ptr<testbed::PrivateBus> bus_;
    std::unique_ptr<testbed_desktop::QtDBusMock> mock_;
    std::shared_ptr<DesktopNotifications> notifications_;
};

TEST_F(DesktopNotificationsTest, ShowsTheRequestTwoSecondsLaterWithTheServersArguments) {
    Outcomes outcomes;
    notifications_->schedule({"vpn", "Title", "Subtitle", "Informative"}, 2s, outcomes.recorder());
    // Stops 10 ms short of the delay; the next step makes it 2000 ms exactly.
    advance(1990ms);
    EXPECT_TRUE(notifyCalls().empty());
    advance(10ms);
    ASSERT_TRUE(waitForResults(outcomes, 1));
    ASSERT_TRUE(outcomes.results[0].has_value()) << outcomes.results[0].error();

    const auto calls = notifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    const QVariantList& arguments = calls[0];
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments[0].toString(), QStringLiteral("Tavrin"));
    // An id of 0 replaces no earlier notification.
    EXPECT_EQ(arguments[1].toUInt(), 0u);
    EXPECT_EQ(arguments[2].toString(), QString());
    EXPECT_EQ(arguments[3].toString(), QStringLiteral("Title"));
    // The subtitle and the informative text share the body, one line each; without informative
    // text the body is the subtitle alone.
    EXPECT_EQ(arguments[4].toString(), QStringLiteral("Subtitle\nInformative"));
    EXPECT_TRUE(qdbus_cast<QStringList>(arguments[5]).isEmpty());
    const auto hints = qdbus_cast<QVariantMap>(arguments[6]);
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.tavrin.test.App"));
    const QVariant urgency = hints.value(QStringLiteral("urgency"));
    // The type is checked apart from the value because the notification specification wants a
    // byte, and toUInt() would also accept a wider integer.
    EXPECT_EQ(urgency.metaType(), QMetaType::fromType<uchar>());
    EXPECT_EQ(urgency.toUInt(), 1u);
    // A time-out of -1 leaves the expiry to the server.
    EXPECT_EQ(arguments[7].toInt(), -1);
}

TEST_F(DesktopNotificationsTest, ANewerRequestTakesThePendingOnesPlace) {
    Outcomes first;
    Outcomes second;
    notifications_->schedule({"vpn", "First", "one", std::nullopt}, 2s, first.recorder());
    advance(1s);
    notifications_->schedule({"vpn", "Second", "two", std::nullopt}, 2s, second.recorder());
    // The first request was due at 2 s and the second, made at 1 s, is due at 3 s. This step ends
    // at 3 s, past both, so a single call shows that the first was dropped.
    advance(2s);
    ASSERT_TRUE(waitForResults(second, 1));
    const auto calls = notifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][3].toString(), QStringLiteral("Second"));
    EXPECT_EQ(calls[0][4].toString(), QStringLiteral("two"));
    // A replaced request gets no result at all, not even an error.
    EXPECT_TRUE(first.results.empty());
}

TEST_F(DesktopNotificationsTest, ReplacesTheLastShownNotificationOfItsIdentifierOnly) {
    Outcomes outcomes;
    notifications_->schedule({"vpn", "First", "one", std::nullopt}, 2s, outcomes.recorder());
    advance(2s);
    ASSERT_TRUE(waitForResults(outcomes, 1));
    ASSERT_TRUE(outcomes.results[0].has_value());
    const std::uint32_t firstId = *outcomes.results[0];
    // A request under another identifier comes between the two, so remembering just the last id
    // shown would make the third call replace the wrong notification.
    notifications_->schedule({"other", "Other", "x", std::nullopt}, 2s, outcomes.recorder());
    advance(2s);
    ASSERT_TRUE(waitForResults(outcomes, 2));
    notifications_->schedule({"vpn", "Second", "two", std::nullopt}, 2s, outcomes.recorder());
    advance(2s);
    ASSERT_TRUE(waitForResults(outcomes, 3));

    const auto calls = notifyCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1][1].toUInt(), 0u);
    EXPECT_EQ(calls[2][1].toUInt(), firstId);
}

TEST_F(DesktopNotificationsTest, WithoutAServerOrABusNothingIsShownAndTheCallerIsTold) {
    // Only the server goes; the bus stays up for the first row.
    mock_.reset();
    const struct {
        const char* what;
        QDBusConnection connection;
    } cases[] = {
        {"no server on the bus",
         QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), QStringLiteral("no-server"))},
        {"no bus", QDBusConnection(QStringLiteral("never-connected"))},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        auto notifications = DesktopNotifications::create(each.connection, "Tavrin", "com.tavrin.test.App");
        Outcomes outcomes;
        notifications->schedule({"vpn", "Title", "Subtitle", std::nullopt}, 2s, outcomes.recorder());
        advance(2s);
        ASSERT_TRUE(waitForResults(outcomes, 1));
        EXPECT_FALSE(outcomes.results[0].has_value());
    }
    // Qt keeps a named connection until it is disconnected by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-server"));
}

}  // namespace
