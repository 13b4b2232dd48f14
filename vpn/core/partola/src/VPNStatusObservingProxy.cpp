/*
 * Forwards observer registration, one-shot closures and status requests to whatever
 * statusHandler() returns at the time of the call, keeping no state of its own here.
 */
#include "partola/VPNStatusObservingProxy.h"

#include <optional>
#include <utility>

#include "platform/error/Error.h"

namespace partola {

void VPNStatusObservingProxy::addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                                          std::shared_ptr<platform::DispatchQueue> queue) {
    statusHandler()->addObserver(std::move(observer), std::move(queue));
}

void VPNStatusObservingProxy::removeObserver(const tessary::VPNStatusObserver* observer) {
    statusHandler()->removeObserver(observer);
}

void VPNStatusObservingProxy::on(const tessary::VPNStatus& status, std::function<void()> closure) {
    statusHandler()->on(status, std::move(closure));
}

void VPNStatusObservingProxy::indicateStatus() {
    // The load is just started and its result, error included, is ignored; forceHandle() then
    // reports without waiting for it, so the status may predate the load.
    manager()->loadFromPreferences([](const std::optional<platform::Error>&) {});
    statusHandler()->forceHandle();
}

void VPNStatusObservingProxy::removeAllObservers() { statusHandler()->removeAllObservers(); }

}  // namespace partola
