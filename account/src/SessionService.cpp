/*
 * Reduces the backend client's session events, and the answers to explicit checks, to one state
 * that observers can follow. Both routes end in setState, which drops repeats and notifies on a
 * change.
 */
#include "acctora/SessionService.h"

#include <utility>

namespace acctora {

std::shared_ptr<SessionService> SessionService::create(std::shared_ptr<parlon::SessionAccess> sessionAccessor) {
    auto service = std::make_shared<SessionService>(Private{}, sessionAccessor);
    // The client holds the observer weakly and keeps it when the token goes.
    if (sessionAccessor) sessionAccessor->addObserver(service);
    return service;
}

SessionService::SessionService(Private, std::shared_ptr<parlon::SessionAccess> sessionAccessor)
    : sessionAccessor_(std::move(sessionAccessor)) {}

void SessionService::setState(SessionState state) {
    // Comparing and writing are one exchange, so when two threads set the same new state at once,
    // only one of them notifies.
    if (state_.exchange(state) == state) return;
    notifyObservers([this](SessionServiceObserver& observer) { observer.sessionService(*this, this->state()); });
}

void SessionService::validateSession(std::function<void(bool)> completion) {
    sessionAccessor_->validateSession([weakSelf = weak_from_this(), completion = std::move(completion)](bool valid) {
        // The state is updated before the completion runs, so observers hear of a change first. If
        // the service is gone, the caller still gets the answer.
        if (const auto self = weakSelf.lock()) self->setState(valid ? SessionState::valid : SessionState::invalid);
        if (completion) completion(valid);
    });
}

void SessionService::networkEngine(parlon::NetworkEngine&, parlon::NetworkEngineTypes::SessionInvalidReason) {
    setState(SessionState::invalid);
}

void SessionService::networkEngineDidValidateSession(parlon::NetworkEngine&) { setState(SessionState::valid); }

void SessionService::networkEngineDidStartDomainRotation(parlon::NetworkEngine&) { setState(SessionState::pending); }

}  // namespace acctora
