/*
 * Runs a python-dbusmock process on a given bus and talks to it over a Qt connection of its own.
 * Starting spawns the process, connects, then waits until the mocked service's name is registered;
 * only then is the object handed out. Afterwards signals are emitted and recorded calls read back
 * through the mock's control interface, with blocking calls of limited duration. The object owns
 * both process and connection and ends them together.
 */
#include "testbed_desktop/QtDBusMock.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUuid>
#include <chrono>
#include <filesystem>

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
    const std::string ours = dbusMockTemplateFolder() + "/" + templateName + ".py";
    // A template file in the project's folder wins; otherwise the bare name is passed on for
    // dbusmock to resolve among its own templates.
    const std::string templateArgument = std::filesystem::exists(ours) ? ours : templateName;
    // The interpreter that has python3-dbusmock, whatever comes first on the PATH.
    auto process = testbed::ChildProcess::spawn(
        {.arguments = {"/usr/bin/python3", "-m", "dbusmock", "--template", templateArgument, "-p",
                       parametersJson},
         .environment = testbed::environmentWith({"DBUS_SESSION_BUS_ADDRESS=" + busAddress})});
    if (!process) return std::unexpected(process.error());
    // Qt keeps connections by name, so a fresh name gives each mock a separate connection that it
    // can close without cutting off another user.
    const QString connectionName = QUuid::createUuid().toString();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName);
    // From here the mock owns the process, so each early return below also stops it and drops the
    // connection.
    std::unique_ptr<QtDBusMock> mock(new QtDBusMock(std::move(*process), bus, busName));
    if (!bus.isConnected()) return std::unexpected("cannot connect to the private bus " + busAddress);
    // Nothing announces that the template is loaded; its name appears when it is.
    const bool owned = waitForUi(
        [&] { return bus.interface()->isServiceRegistered(busName).value() || mock->process_.hasExited(); },
        kStartTimeout);
    // The wait also returns true for a process that ended, so the exit has to be checked before
    // its result is trusted.
    if (mock->process_.hasExited()) return std::unexpected("dbusmock ended while starting " + templateName);
    if (!owned) return std::unexpected("dbusmock did not own " + busName.toStdString() + " in time");
    return mock;
}

QtDBusMock::~QtDBusMock() {
    process_.stop();
    const QString name = bus_.name();
    // Qt closes a connection only when no handle refers to it any more. The name is therefore
    // saved first, and the member replaced by an unconnected handle before the disconnect.
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

bool QtDBusMock::emitSignal(const QString& path, const QString& interface, const QString& member,
                            const QString& signature, const QVariantList& arguments) {
    auto call = QDBusMessage::createMethodCall(busName_, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                               QStringLiteral("EmitSignal"));
    // The signal's arguments travel as one array, the fourth argument of the call, however many
    // there are.
    call << interface << member << signature << QVariant::fromValue(arguments);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    // An error reply and a timeout both arrive as an error message, so both give false.
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace testbed_desktop

namespace testbed_desktop {

std::vector<QVariantList> QtDBusMock::methodCalls(const QString& path, const QString& method) {
    auto call = QDBusMessage::createMethodCall(busName_, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                               QStringLiteral("GetMethodCalls"));
    call << method;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    std::vector<QVariantList> calls;
    // A failed call gives an empty list, the same as a method that was never called.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return calls;
    // a(tav): each call's time stamp and its arguments.
    const auto list = qvariant_cast<QDBusArgument>(reply.arguments().front());
    list.beginArray();
    while (!list.atEnd()) {
        quint64 stamp = 0;
        QVariantList arguments;
        list.beginStructure();
        list >> stamp;
        list.beginArray();
        while (!list.atEnd()) {
            QDBusVariant argument;
            list >> argument;
            // The variant wrapper is taken off, so callers compare plain values.
            arguments.push_back(argument.variant());
        }
        list.endArray();
        list.endStructure();
        calls.push_back(std::move(arguments));
    }
    list.endArray();
    return calls;
}

}  // namespace testbed_desktop
