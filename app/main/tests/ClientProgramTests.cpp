#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUuid>
#include <QVariantMap>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbed/ChildProcess.h"
#include "testbed/PrivateBus.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/WaitForUi.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

const QString kProgramName = QStringLiteral("com.tavrin.macos.direct");

// The real client program as a child, offscreen, on a private bus, in a private home, with no
// backend it could reach.
class ClientProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto bus = testbed::PrivateBus::start(home_.root(), testbed::PrivateBus::Type::session);
        ASSERT_TRUE(bus) << bus.error();
        bus_ = std::move(*bus);
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), connectionName_));
        ASSERT_TRUE(connection_->isConnected());
    }
    void TearDown() override {
        testbed_desktop::drainUi();
        connection_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
    }

    testbed::ChildProcess startClient() {
        auto child = testbed::ChildProcess::spawn(
            {.arguments = {TAVRIN_PROGRAM},
             .environment = testbed::environmentWith(
                 {"DBUS_SESSION_BUS_ADDRESS=" + bus_->address(), "QT_QPA_PLATFORM=offscreen", "DISPLAY="})});
        EXPECT_TRUE(child) << child.error();
        return std::move(*child);
    }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& member, const QVariantList& arguments,
                      std::chrono::milliseconds bound = 5s) {
        auto message = QDBusMessage::createMethodCall(service, path, interface, member);
        message.setArguments(arguments);
        return connection_->call(message, QDBus::Block, static_cast<int>(bound.count()));
    }

    bool programOwnsItsName() {
        const auto reply =
            call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {kProgramName});
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    std::optional<int> ended(testbed::ChildProcess& child, std::chrono::milliseconds bound) {
        if (!testbed_desktop::waitForUi([&] { return child.hasExited(); }, bound)) {
            child.stop();
            return std::nullopt;
        }
        return child.wait();
    }

    bool crashRecordsLeft() const {
        const auto crashes = home_.dataHome() / "tavrin" / "crashes";
        return std::filesystem::exists(crashes) && !std::filesystem::is_empty(crashes);
    }

    testbed::ScopedHome home_;
    std::unique_ptr<testbed::PrivateBus> bus_;
    const QString connectionName_ = QUuid::createUuid().toString();
    std::unique_ptr<QDBusConnection> connection_;
};

TEST_F(ClientProgramTest, TheProgramComesUpAnswersALaterStartAndEndsCleanlyOnAQuitSignal) {
    auto client = startClient();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return programOwnsItsName() || client.hasExited(); }, 60s));
    ASSERT_FALSE(client.hasExited()) << "the program ended before it came up";

    // The running program serves the desktop's reopen request. It takes its name before it builds
    // its window and engine, and answers once its loop runs: on a loaded machine that is seconds
    // later, so the reply itself is what is waited for.
    const auto activated =
        call(kProgramName, QStringLiteral("/com/tavrin/macos/direct"), QStringLiteral("org.freedesktop.Application"),
             QStringLiteral("Activate"), {QVariantMap()}, 45s);
    EXPECT_EQ(activated.type(), QDBusMessage::ReplyMessage) << activated.errorMessage().toStdString();

    // A second start hands its request over and ends without building a second client.
    auto later = startClient();
    EXPECT_EQ(ended(later, 30s), 0);
    EXPECT_FALSE(client.hasExited());

    // Not connected: the quit does not wait for a disconnection.
    ::kill(client.pid(), SIGTERM);
    EXPECT_EQ(ended(client, 30s), 0);
    EXPECT_FALSE(crashRecordsLeft());
}

}  // namespace
}  // namespace tavrin
