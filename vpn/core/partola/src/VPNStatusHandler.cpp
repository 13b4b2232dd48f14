/*
 * Turns status notices of a system VPN connection into reports to observers and one-shot closures.
 * Set the manager before calling startHandling(), which registers for the connection found at that
 * moment. A notice and forceHandle() both read the status from the connection, translate it and
 * end in report(). The mutex covers the manager and the registration, and is not held while a
 * report runs.
 */
#include "partola/VPNStatusHandler.h"

#include <string>
#include <utility>

#include "partola/VPNStatusTranslation.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/notifications/NotificationCenter.h"

namespace partola {

std::shared_ptr<VPNStatusHandler> VPNStatusHandler::create() { return std::make_shared<VPNStatusHandler>(Private{}); }

VPNStatusHandler::VPNStatusHandler(Private)
    : Callbackable(platform::DispatchQueue::serial(std::string(kQueueLabel))) {}

// The registration token removes itself from the centre when it goes with the handler.
VPNStatusHandler::~VPNStatusHandler() = default;

std::shared_ptr<platform::SystemVPNManager> VPNStatusHandler::manager() const {
    std::lock_guard lock(mutex_);
    return manager_.lock();
}

void VPNStatusHandler::setManager(const std::shared_ptr<platform::SystemVPNManager>& manager) {
    std::lock_guard lock(mutex_);
    // A registration already made stays with the former manager's connection until startHandling()
    // runs again.
    manager_ = manager;
}

void VPNStatusHandler::startHandling() {
    const auto watched = manager();
    if (!watched) return;
    // The notice is matched to this connection by identity, and its status is read from it: the
    // sender itself is never trusted to be one.
    const auto watchedConnection = watched->connection();
    // Returning here, as without a manager, leaves an earlier registration in force.
    if (!watchedConnection) return;
    const std::weak_ptr<platform::SystemVPNConnection> connection = watchedConnection;
    // The closure holds the handler weakly, because the handler owns this registration and a
    // strong pointer would let it keep itself alive.
    auto registration = platform::NotificationCenter::defaultCenter()->addObserver(
        std::string(platform::kSystemVPNStatusDidChangeNotification), watchedConnection, nullptr,
        [weak = weak_from_this(), connection](const platform::Notification&) {
            const auto self = weak.lock();
            const auto changed = connection.lock();
            if (!self || !changed) return;
            self->report(vpnStatus(changed->status()));
        });
    // Declared outside the locked block, so the old token is destroyed after the mutex is
    // released. The new registration already exists by then, which leaves no gap between the two.
    platform::ObserverToken replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(registration_, std::move(registration));
    }
}

void VPNStatusHandler::stopHandling() {
    // Declared before the lock and so destroyed after it: the token unregisters with the mutex
    // free.
    platform::ObserverToken dropped;
    std::lock_guard lock(mutex_);
    dropped = std::move(registration_);
}

void VPNStatusHandler::forceHandle() {
    const auto watched = manager();
    const auto connection = watched ? watched->connection() : nullptr;
    // A missing connection is reported as disconnected, whereas a connection whose own status is
    // invalid goes through the translation.
    report(connection ? vpnStatus(connection->status()) : tessary::VPNStatus::disconnected);
}

void VPNStatusHandler::addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                                   std::shared_ptr<platform::DispatchQueue> queue) {
    observiationHandler_.addObserver(std::move(observer), std::move(queue));
}

void VPNStatusHandler::removeObserver(const tessary::VPNStatusObserver* observer) {
    observiationHandler_.removeObserver(observer);
}

void VPNStatusHandler::removeAllObservers() { observiationHandler_.removeAllObservers(); }

// Since mutex_ is free here, an observer may call manager() or setManager() from its callback
// without deadlock.
void VPNStatusHandler::report(tessary::VPNStatus status) {
    observiationHandler_.notify([status](tessary::VPNStatusObserver& observer) { observer.vpnStatusDidChange(status); });
    callbackOnce(status);
}

}  // namespace partola
