#include "tavrin/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>
#include <string>

#include "bedrune/Logger.h"
#include "tavrin/ApplicationBusObject.h"
#include "tavrin/Constants.h"

namespace tavrin {

namespace {

const QString kApplicationInterface = QStringLiteral("org.freedesktop.Application");

QString busName() {
    return QString::fromUtf8(Constants::mainAppBundleID.data(), Constants::mainAppBundleID.size());
}

void logLine(const std::string& line) { bedrune::Logger::log("[SingleInstance]: " + line); }

}  // namespace

QString applicationObjectPath() { return "/" + busName().replace('.', '/'); }

InstanceRole claimOrForward(QDBusConnection bus, ApplicationBusObject& object, const QStringList& arguments,
                            std::chrono::milliseconds bound) {
    if (!bus.isConnected()) {
        logLine("No session bus: running without the single-instance lock");
        return InstanceRole::unguarded;
    }
    // Served before the name is taken, so that a later start never finds the name without it.
    bus.registerObject(applicationObjectPath(), &object, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus.interface()->registerService(busName(), QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return InstanceRole::primary;
    bus.unregisterObject(applicationObjectPath());

    QDBusMessage call =
        arguments.isEmpty()
            ? QDBusMessage::createMethodCall(busName(), applicationObjectPath(), kApplicationInterface,
                                             QStringLiteral("Activate"))
            : QDBusMessage::createMethodCall(busName(), applicationObjectPath(), kApplicationInterface,
                                             QStringLiteral("Open"));
    if (!arguments.isEmpty()) call << arguments;
    call << QVariantMap();
    const QDBusMessage answer = bus.call(call, QDBus::Block, static_cast<int>(bound.count()));
    if (answer.type() == QDBusMessage::ErrorMessage) {
        logLine("The running program did not take the request: " + answer.errorMessage().toStdString());
    } else {
        logLine("Handed the request to the running program");
    }
    return InstanceRole::forwarded;
}

}  // namespace tavrin
