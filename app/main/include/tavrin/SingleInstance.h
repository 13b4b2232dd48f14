#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <chrono>

namespace tavrin {

class ApplicationBusObject;

enum class InstanceRole {
    primary,    // this process owns the name and serves the object
    forwarded,  // another process owns it and was handed the request: this one ends
    unguarded,  // no session bus: this process runs without the lock
};

// The object path the running program serves, derived from its bus name.
QString applicationObjectPath();

// Serves `object` and requests the program's bus name without queueing. When another process
// owns it, hands it the arguments (Open with them, or Activate without) within `bound`. A
// forward that fails still answers forwarded: a second engine must never run beside the first.
InstanceRole claimOrForward(QDBusConnection bus, ApplicationBusObject& object, const QStringList& arguments,
                            std::chrono::milliseconds bound = std::chrono::seconds(2));

}  // namespace tavrin
