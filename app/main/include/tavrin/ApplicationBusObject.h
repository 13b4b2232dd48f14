#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

// The running program on the session bus: a later start hands it the user's request here.
// Handlers run on the GUI thread; bus calls are dispatched only by the running main loop, so
// handlers set before it runs miss nothing.
class ApplicationBusObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    struct Handlers {
        std::function<void()> activate;
        std::function<void(std::vector<std::string> uris)> open;
    };
    using QObject::QObject;
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameters,
                                     const QVariantMap& platformData);

private:
    Handlers handlers_;
};

}  // namespace tavrin
