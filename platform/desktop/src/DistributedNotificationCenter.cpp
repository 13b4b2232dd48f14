#include "platform/desktop/DistributedNotificationCenter.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QPointer>
#include <atomic>

#include "PostedReceiver.h"

namespace platform {

namespace {

const QString kPath = QStringLiteral("/com/tavrin/DistributedNotificationCenter");
const QString kInterface = QStringLiteral("com.tavrin.DistributedNotificationCenter");
const QString kSignal = QStringLiteral("Posted");

void reportCenterLine(const std::string& text) {
    const std::string line = "DistributedNotificationCenter: " + text + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

namespace detail {

void PostedReceiver::posted(const QString& name, const QString& object) {
    if (handler_ && name.toStdString() == name_ && object.toStdString() == object_) {
        // The handler may drop this observation's token, and with it this receiver.
        auto handler = handler_;
        handler();
    }
}

}  // namespace detail

bool DistributedNotificationCenter::post(const std::string& name, const std::string& object) const {
    if (!connection_.isConnected()) {
        return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kSignal);
    signal << QString::fromStdString(name) << QString::fromStdString(object);
    return connection_.send(signal);
}

ObserverToken DistributedNotificationCenter::observe(const std::string& name, const std::string& object,
                                                     const std::string& senderBusName,
                                                     std::function<void()> handler) const {
    if (!connection_.isConnected()) {
        static std::atomic<bool> logged = false;
        if (!logged.exchange(true)) {
            reportCenterLine("no session bus: distributed notifications are not heard");
        }
        return {};
    }
    auto* receiver = new detail::PostedReceiver(name, object, std::move(handler));
    // Given a well-known name, the bus delivers only what that name's current owner sends.
    QDBusConnection connection = connection_;
    const QString sender = QString::fromStdString(senderBusName);
    connection.connect(sender, kPath, kInterface, kSignal, receiver, SLOT(posted(QString, QString)));
    QPointer<detail::PostedReceiver> guarded(receiver);
    return ObserverToken([connection, sender, guarded]() mutable {
        if (guarded) {
            guarded->stop();
            connection.disconnect(sender, kPath, kInterface, kSignal, guarded,
                                  SLOT(posted(QString, QString)));
            guarded->deleteLater();
        }
    });
}

}  // namespace platform

// The meta-object code of the receiver declared in the header above.
#include "moc_PostedReceiver.cpp"
