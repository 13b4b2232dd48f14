/*
 * Counts, over a private session bus, the termination notifications that pass from the connection
 * given to the launcher manager to a separate listening connection. The listener subscribes before
 * the managers are created, because their creation is what posts.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QUuid>
#include <memory>
#include <string>
#include <vector>

#include "facetta/LauncherManager.h"
#include "platform/bundle/Bundle.h"
#include "platform/desktop/DistributedNotificationCenter.h"
#include "testbed/LogCapture.h"
#include "testbed/PrivateBus.h"
#include "testbed/TempDir.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::LauncherManager;

// Whoever launched the application, a waiting launcher hears that it is up.
TEST(LauncherTermination, CreationPostsTheTerminationNotificationFromTheApplicationsConnection) {
    testbed::LogCapture log;
    testbed::TempDir folder;
    auto bus = testbed::PrivateBus::start(folder.path(), testbed::PrivateBus::Type::session);
    ASSERT_TRUE(bus) << bus.error();
    // Qt registers connections by name for the whole process, so random names keep these two apart
    // from others.
    const QString listenerName = QUuid::createUuid().toString();
    const QString applicationName = QUuid::createUuid().toString();
    {
        QDBusConnection listener =
            QDBusConnection::connectToBus(QString::fromStdString((*bus)->address()), listenerName);
        QDBusConnection application =
            QDBusConnection::connectToBus(QString::fromStdString((*bus)->address()), applicationName);
        // The observer below asks for this service name, so the application's connection must own
        // it.
        ASSERT_TRUE(application.registerService(QStringLiteral("com.tavrin.test.Main")));
        const std::string object = platform::Bundle::main()->bundleIdentifier().value_or("");
        int heard = 0;
        auto token = platform::DistributedNotificationCenter(listener).observe(
            std::string(LauncherManager::kTerminationNotification), object, "com.tavrin.test.Main",
            [&] { ++heard; });
        testbed_desktop::drainUi();
        // Both values must post, which makes 2 the expected count.
        for (const bool launcherRunning : {true, false}) {
            LauncherManager::create("Startel", "/usr/bin/startel", launcherRunning, application);
        }
        EXPECT_TRUE(testbed_desktop::waitForUi([&] { return heard == 2; })) << heard;
        EXPECT_EQ(log.lines("Application launched by").size(), 2u);
    }
    // The handles and the observer's token are gone by here, so nothing in the test still uses the
    // connections when their names are closed.
    testbed_desktop::drainUi();
    QDBusConnection::disconnectFromBus(listenerName);
    QDBusConnection::disconnectFromBus(applicationName);
}

}  // namespace
