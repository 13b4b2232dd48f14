#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include "platform/desktop/Appearance.h"

namespace platform {

// Reads the portal's colour scheme once and follows its changes, for Appearance.
class Appearance::Follower : public QObject {
    Q_OBJECT

public:
    Follower(QDBusConnection bus, ColorScheme fallback, QObject* parent);
    void start();

public Q_SLOTS:
    // The portal's SettingChanged(s namespace, s key, v value).
    void settingChanged(const QDBusMessage& message);

private:
    void answered(const QVariant& value, const QString& failure);

    QDBusConnection bus_;
    ColorScheme fallback_;
};

}  // namespace platform
