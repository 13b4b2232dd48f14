#pragma once

#include <QDBusConnection>
#include <functional>
#include <string>

#include "platform/notifications/ObserverToken.h"

namespace platform {

// Notifications between programs of one desktop session: the signal
// com.tavrin.DistributedNotificationCenter.Posted(s name, s object) on
// /com/tavrin/DistributedNotificationCenter of the session bus the caller hands in.
class DistributedNotificationCenter {
public:
    explicit DistributedNotificationCenter(QDBusConnection connection) : connection_(std::move(connection)) {}

    // False when the bus is not connected or refused the signal.
    bool post(const std::string& name, const std::string& object) const;

    // `handler` runs on the GUI thread each time the current owner of `senderBusName` posts `name`
    // with `object`; what any other connection posts is not heard. Dropping the token stops it.
    // Without a connected bus nothing is ever heard (logged once).
    ObserverToken observe(const std::string& name, const std::string& object,
                          const std::string& senderBusName, std::function<void()> handler) const;

private:
    QDBusConnection connection_;
};

}  // namespace platform
