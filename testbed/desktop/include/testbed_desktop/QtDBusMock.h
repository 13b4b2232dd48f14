#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantList>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "testbed/ChildProcess.h"

namespace testbed_desktop {

// A python3-dbusmock template of testbed/desktop/templates/ serving on a private session bus, a
// child of the test, reached through Qt's D-Bus.
class QtDBusMock {
public:
    // Starts templates/<name>.py with its JSON parameters, or dbusmock's own template of that
    // name when we have none (such as "notification_daemon"), and waits until it owns `busName`.
    static std::expected<std::unique_ptr<QtDBusMock>, std::string> start(const std::string& busAddress,
                                                                         const std::string& templateName,
                                                                         const std::string& parametersJson,
                                                                         const QString& busName);
    ~QtDBusMock();

    // A connection of the test's own to the private bus.
    QDBusConnection bus() const { return bus_; }

    // Has the object at `path` emit a signal (dbusmock's EmitSignal); true when it did.
    bool emitSignal(const QString& path, const QString& interface, const QString& member,
                    const QString& signature, const QVariantList& arguments);

    // The arguments of every call of `method` the object at `path` received so far, in order
    // (dbusmock's GetMethodCalls); none when it cannot be asked.
    std::vector<QVariantList> methodCalls(const QString& path, const QString& method);

private:
    QtDBusMock(testbed::ChildProcess process, QDBusConnection bus, QString busName)
        : process_(std::move(process)), bus_(std::move(bus)), busName_(std::move(busName)) {}

    testbed::ChildProcess process_;
    QDBusConnection bus_;
    QString busName_;
};

// The folder of our own dbusmock templates.
std::string dbusMockTemplateFolder();

}  // namespace testbed_desktop
