#include "testbed_desktop/QtDBusMock.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUuid>
#include <chrono>

#include "testbed_desktop/WaitForUi.h"

namespace testbed_desktop {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr int kCallTimeoutMs = 5000;

}  // namespace

std::string dbusMockTemplateFolder() { return TESTBED_DESKTOP_TEMPLATES; }

std::expected<std::unique_ptr<QtDBusMock>, std::string> QtDBusMock::start(const std::string& busAddress,
                                                                         const std::string& templateName,
                                                                         const std::string& parametersJson,
                                                                         const QString& busName) {
    // The interpreter that has python3-dbusmock, whatever comes first on the PATH.
    auto process = testbed::ChildProcess::spawn(
        {.arguments = {"/usr/bin/python3", "-m", "dbusmock", "--template",
                       dbusMockTemplateFolder() + "/" + templateName + ".py", "-p", parametersJson},
         .environment = testbed::environmentWith({"DBUS_SESSION_BUS_ADDRESS=" + busAddress})});
    if (!process) return std::unexpected(process.error());
    const QString connectionName = QUuid::createUuid().toString();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName);
    std::unique_ptr<QtDBusMock> mock(new QtDBusMock(std::move(*process), bus, busName));
    if (!bus.isConnected()) return std::unexpected("cannot connect to the private bus " + busAddress);
    // Nothing announces that the template is loaded; its name appears when it is.
    const bool owned = waitForUi(
        [&] { return bus.interface()->isServiceRegistered(busName).value() || mock->process_.hasExited(); },
        kStartTimeout);
    if (mock->process_.hasExited()) return std::unexpected("dbusmock ended while starting " + templateName);
    if (!owned) return std::unexpected("dbusmock did not own " + busName.toStdString() + " in time");
    return mock;
}

QtDBusMock::~QtDBusMock() {
    process_.stop();
    const QString name = bus_.name();
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

bool QtDBusMock::emitSignal(const QString& path, const QString& interface, const QString& member,
                            const QString& signature, const QVariantList& arguments) {
    auto call = QDBusMessage::createMethodCall(busName_, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                               QStringLiteral("EmitSignal"));
    call << interface << member << signature << QVariant::fromValue(arguments);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace testbed_desktop
