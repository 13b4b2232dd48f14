/*
 * Passes API events and session changes on to the user service and to the observers. Subscription
 * events make the user service reload, and an invalid session makes it invalidate before observers
 * hear of the change. The events monitor, the session service and the user service are held weakly
 * under one mutex, so something else must keep them alive; a use first takes an owning pointer and
 * does nothing when it is null.
 */
#include "tavrin/AvailabilityCommunicator.h"

#include <string>

#include "acctora/UserService.h"
#include "tessary/Environment.h"
#include "tessary/SessionState.h"

namespace tavrin {

namespace {

// Swaps the held source under the lock; the registrations change outside it.
template <class Source, class Observer>
void replaceSource(std::mutex& mutex, std::weak_ptr<Source>& held, const std::shared_ptr<Source>& next,
                   const std::shared_ptr<Observer>& self) {
    // Declared outside the locked scope, so that if this turns out to be the last reference, the
    // old source is destroyed after the mutex is released.
    std::shared_ptr<Source> previous;
    {
        std::lock_guard lock(mutex);
        previous = held.lock();
        held = next;
    }
    // Setting the same source again keeps its one registration instead of removing and adding it.
    if (previous == next) return;
    if (previous) previous->removeObserver(self);
    if (next) next->addObserver(self);
}

tessary::SessionState sessionState(acctora::SessionServiceState state) {
    switch (state) {
        case acctora::SessionServiceState::valid:
            return tessary::SessionState::valid;
        case acctora::SessionServiceState::invalid:
            return tessary::SessionState::invalid;
        case acctora::SessionServiceState::pending:
            return tessary::SessionState::pending;
    }
    // A value that matches no case counts as valid, so it does not make the user service
    // invalidate.
    return tessary::SessionState::valid;
}

}  // namespace

std::shared_ptr<AvailabilityCommunicator> AvailabilityCommunicator::create() {
    return std::make_shared<AvailabilityCommunicator>(Private{});
}

void AvailabilityCommunicator::setEventsMonitor(const std::shared_ptr<EventsSource>& monitor) {
    // shared_from_this() needs an object already owned by a shared_ptr, which create() provides;
    // the setters cannot be called from the constructor.
    replaceSource(mutex_, eventsMonitor_, monitor,
                  std::static_pointer_cast<parlon::EventsObserver>(shared_from_this()));
}

void AvailabilityCommunicator::setSessionService(const std::shared_ptr<SessionSource>& service) {
    replaceSource(mutex_, sessionService_, service,
                  std::static_pointer_cast<acctora::SessionServiceObserver>(shared_from_this()));
}

void AvailabilityCommunicator::setUserService(const std::shared_ptr<acctora::UserService>& service) {
    std::lock_guard lock(mutex_);
    userService_ = service;
}

// The owning pointer keeps the source alive while the caller uses it, after the lock is gone.
std::shared_ptr<AvailabilityCommunicator::EventsSource> AvailabilityCommunicator::eventsMonitor() const {
    std::lock_guard lock(mutex_);
    return eventsMonitor_.lock();
}

std::shared_ptr<AvailabilityCommunicator::SessionSource> AvailabilityCommunicator::sessionService() const {
    std::lock_guard lock(mutex_);
    return sessionService_.lock();
}

std::shared_ptr<acctora::UserService> AvailabilityCommunicator::userService() const {
    std::lock_guard lock(mutex_);
    return userService_.lock();
}

void AvailabilityCommunicator::eventsMonitor(parlon::EventsMonitoring&,
                                             const std::vector<parlon::Event>& events) {
    for (const auto& event : events) {
        log("Handling API Event: " + event.name);
        switch (event.type.kind()) {
            case parlon::EventType::Kind::accountSubscriptionChanged:
            case parlon::EventType::Kind::slotSubscriptionChanged:
                // userService() has released the mutex by the time the reload runs, so the service
                // may call back into this object.
                if (const auto users = userService()) users->reloadUser([](bool) {});
                break;
            case parlon::EventType::Kind::locationsAndConfigsChanged:
                // The server configuration provider reloads its data itself.
                break;
            case parlon::EventType::Kind::unknown:
                log("Unknown event with type: " + std::to_string(event.type.rawValue()));
                break;
        }
    }
}

void AvailabilityCommunicator::sessionService(acctora::SessionService&,
                                              acctora::SessionServiceState didChangeState) {
    const auto state = sessionState(didChangeState);
    log("Session is valid: " + tessary::description(state));
    if (state == tessary::SessionState::invalid) {
        if (const auto users = userService()) users->invalidate();
    }
    notifyObservers([state](AvailabilityCommunicatorObserver& observer) {
        tessary::Environment::updateState(state);
        // An observer that does not also implement APIAvailabilityObserver is passed over by the
        // cast. The state is read back from the environment after the update above.
        if (auto* availability = dynamic_cast<APIAvailabilityObserver*>(&observer)) {
            availability->applicationStateDidChange(tessary::Environment::applicationState());
        }
    });
}

}  // namespace tavrin
