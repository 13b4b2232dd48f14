#include "platform/desktop/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchWorkItem.h"
#include "platform/dispatch/MainLoop.h"

namespace platform {
namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kNotifyTimeoutMs = 2000;
constexpr uchar kNormalUrgency = 1;
constexpr int kServerDecidesExpiry = -1;

}  // namespace

std::shared_ptr<DesktopNotifications> DesktopNotifications::create(QDBusConnection connection,
                                                                   std::string appName,
                                                                   std::string desktopEntry) {
    return std::make_shared<DesktopNotifications>(Private(), std::move(connection), std::move(appName),
                                                  std::move(desktopEntry));
}

DesktopNotifications::DesktopNotifications(Private, QDBusConnection connection, std::string appName,
                                           std::string desktopEntry)
    : connection_(std::move(connection)),
      appName_(std::move(appName)),
      desktopEntry_(std::move(desktopEntry)) {}

DesktopNotifications::~DesktopNotifications() {
    for (const auto& [identifier, item] : pending_) item->cancel();
}

std::string DesktopNotifications::body(const Request& request) {
    if (!request.informativeText) return request.subtitle;
    return request.subtitle + "\n" + *request.informativeText;
}

void DesktopNotifications::schedule(Request request, DispatchDuration delay, Delivered delivered) {
    requireMainThread("DesktopNotifications.schedule");
    auto& pending = pending_[request.identifier];
    if (pending) pending->cancel();
    pending = DispatchWorkItem::create(
        [weak = weak_from_this(), request = std::move(request), delivered = std::move(delivered)] {
            if (const auto self = weak.lock()) {
                self->pending_.erase(request.identifier);
                self->deliver(request, delivered);
            }
        });
    DispatchQueue::main()->asyncAfter(delay, pending);
}

void DesktopNotifications::deliver(const Request& request, const Delivered& delivered) {
    if (!connection_.isConnected()) {
        if (delivered) delivered(std::unexpected(std::string("no session bus")));
        return;
    }
    const auto last = lastShown_.find(request.identifier);
    const std::uint32_t replaces = last == lastShown_.end() ? 0 : last->second;
    QVariantMap hints;
    if (!desktopEntry_.empty())
        hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(desktopEntry_));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kNormalUrgency));
    auto call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                               kNotificationsService, QStringLiteral("Notify"));
    call << QString::fromStdString(appName_) << replaces << QString() << QString::fromStdString(request.title)
         << QString::fromStdString(body(request)) << QStringList() << hints << kServerDecidesExpiry;
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call, kNotifyTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [weak = weak_from_this(), identifier = request.identifier,
                      delivered](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<uint> reply = *finished;
                         if (reply.isError()) {
                             if (delivered)
                                 delivered(std::unexpected(
                                     (reply.error().name() + QStringLiteral(": ") + reply.error().message())
                                         .toStdString()));
                             return;
                         }
                         if (const auto self = weak.lock()) self->lastShown_[identifier] = reply.value();
                         if (delivered) delivered(reply.value());
                     });
}

}  // namespace platform
