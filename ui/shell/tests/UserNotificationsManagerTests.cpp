/*
 * Follows connection and kill switch notifications from the manager to a mock notification daemon
 * on a private session bus. Tests post through the manager, move a virtual clock forward, then
 * wait for the Notify calls to arrive and compare their title and body with the localized strings.
 * The log is captured too, since it tells what was scheduled and what could not be shown. A last
 * case runs with no bus at all.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <chrono>
#include <memory>
#include <string>

#include "facetta/Localized.h"
#include "facetta/UserNotificationsManager.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/LogCapture.h"
#include "testbed/PrivateBus.h"
#include "testbed/TempDir.h"
#include "testbed_desktop/QtDBusMock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using facetta::UserNotificationsManager;

const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// Holds the clock, the log and the bus that the tests share. A test that needs the daemon must
// call startDaemon first: until then the mock and the manager are null.
class UserNotificationsManagerTest : public ::testing::Test {
protected:
    // Moving the clock makes delayed work due; draining afterwards lets the events it queued run
    // before the test looks at results.
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        testbed_desktop::drainUi();
    }

    // A notification daemon on a private session bus, and a manager that posts to it.
    void startDaemon() {
        auto bus = testbed::PrivateBus::start(folder.path(), testbed::PrivateBus::Type::session);
        // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE to stop before using null pointers.
        ASSERT_TRUE(bus) << bus.error();
        bus_ = std::move(*bus);
        auto mock = testbed_desktop::QtDBusMock::start(bus_->address(), "notification_daemon", "{}",
                                                       QStringLiteral("org.freedesktop.Notifications"));
        ASSERT_TRUE(mock) << mock.error();
        mock_ = std::move(*mock);
        manager = UserNotificationsManager::create(
            platform::DesktopNotifications::create(mock_->bus(), "Tavrin", "app"));
    }
    // The list grows over the whole test and isn't cleared between posts, so callers count from
    // the start and take the last entry for the newest.
    std::vector<QVariantList> notifyCalls() {
        return mock_->methodCalls(kNotificationsPath, QStringLiteral("Notify"));
    }

    platform::ScopedVirtualClock clock;
    testbed::LogCapture log;
    testbed::TempDir folder;
    // Members are destroyed in reverse order, so the manager goes first, then the mock it posts
    // to, then the bus that carries both.
    std::unique_ptr<testbed::PrivateBus> bus_;
    std::unique_ptr<testbed_desktop::QtDBusMock> mock_;
    std::shared_ptr<UserNotificationsManager> manager;
};

TEST_F(UserNotificationsManagerTest, TellsTheStateAndTheKillSwitchOnlyWhenItIsOn) {
    ASSERT_NO_FATAL_FAILURE(startDaemon());

    const struct {
        bool connected;
        bool killSwitchOn;
        const char* title;
        QString body;
    } cases[] = {
        {true, false, "notification.vpn_enabled.title",
         facetta::localized("notification.vpn_enabled.message")},
        {true, true, "notification.vpn_enabled.title",
         facetta::localized("notification.vpn_enabled.message") + "\n" +
             facetta::localized("notification.vpn_enabled.killswitch_on")},
        {false, false, "notification.vpn_disabled.title",
         facetta::localized("notification.vpn_disabled.message")},
        {false, true, "notification.vpn_disabled.title",
         facetta::localized("notification.vpn_disabled.message") + "\n" +
             facetta::localized("notification.vpn_disabled.killswitch_on")},
    };
    std::size_t shown = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.title) + (each.killSwitchOn ? " with the kill switch" : ""));
        manager->post(UserNotificationsManager::Notification::vpn(each.connected, each.killSwitchOn));
        advance(2s);
        ++shown;
        // The call travels over a real bus, so moving the virtual clock isn't enough and its
        // arrival is awaited. Comparing with the running total also catches a notification posted
        // twice by then.
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return notifyCalls().size() == shown; }));
        const auto call = notifyCalls().back();
        // In a Notify call argument 3 is the summary and argument 4 the body.
        EXPECT_EQ(call[3].toString(), facetta::localized(each.title));
        EXPECT_EQ(call[4].toString(), each.body);
        // Two cases in a row share a title, and the captured log keeps earlier lines. The count
        // for the current title therefore runs 1, 2 for connected and again 1, 2 for disconnected.
        EXPECT_EQ(log.lines("[UserNotificationsManager]: Schedule Notification - Optional(\"" +
                            facetta::localized(each.title).toStdString() + "\")")
                      .size(),
                  shown == 1 || shown == 3 ? 1u : 2u);
    }
    testbed_desktop::drainUi();
    EXPECT_TRUE(log.lines("Notification not shown").empty());
}

// The kill switch's failure is a notification of its own: a connection notification posted
// right after it does not replace it.
TEST_F(UserNotificationsManagerTest, AKillSwitchFailureStaysBesideTheConnectionNotification) {
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    manager->postKillSwitchFailure();
    manager->post(UserNotificationsManager::Notification::vpn(true, false));
    advance(2s);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return notifyCalls().size() == 2; }));
    QStringList titles;
    for (const auto& call : notifyCalls()) {
        titles.push_back(call[3].toString());
        if (call[3].toString() == facetta::localized("notification.killswitch_failed.title")) {
            EXPECT_EQ(call[4].toString(), facetta::localized("notification.killswitch_failed.message"));
        }
    }
    // Both lists are sorted because the test requires both notifications, not an order of arrival.
    titles.sort();
    QStringList expected{facetta::localized("notification.killswitch_failed.title"),
                         facetta::localized("notification.vpn_enabled.title")};
    expected.sort();
    EXPECT_EQ(titles, expected);
}

TEST_F(UserNotificationsManagerTest, WithoutASessionBusOneLineTellsNothingWasShown) {
    // Hides the fixture's manager, which stays null as no daemon is started. A QDBusConnection
    // made from a name nobody connected is simply disconnected, which stands for a desktop without
    // a session bus.
    auto manager = UserNotificationsManager::create(
        platform::DesktopNotifications::create(QDBusConnection(QStringLiteral("no-bus")), "Tavrin", "app"));
    manager->post(UserNotificationsManager::Notification::vpn(true, false));
    advance(2s);
    EXPECT_EQ(log.lines("[UserNotificationsManager]: Notification not shown: no session bus").size(), 1u);
}

}  // namespace
