#include "platform/desktop/NameHasOwner.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace platform {

bool nameHasOwner(const QDBusConnection& connection, const std::string& name,
                  std::chrono::milliseconds timeout) {
    if (!connection.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << QString::fromStdString(name);
    const QDBusMessage reply = connection.call(call, QDBus::Block, static_cast<int>(timeout.count()));
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
           reply.arguments().front().toBool();
}

}  // namespace platform
