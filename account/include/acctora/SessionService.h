#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "bedrune/Observable.h"
#include "parlon/NetworkEngineSessionObserver.h"
#include "parlon/SessionAccess.h"
#include "platform/base/Guarded.h"

namespace acctora {

class SessionService;

// Whether the backend session holds; declared before the service, which names it SessionState.
enum class SessionServiceState { valid, invalid, pending };

class SessionServiceObserver {
public:
    virtual ~SessionServiceObserver() = default;
    // The service's state at the moment of the call.
    virtual void sessionService(SessionService& service, SessionServiceState didChangeState) = 0;
};

// The backend client's session events as one observable state: valid, invalid (the client ended
// the session) or pending (it is rotating its authorization domains). Observers are told on the
// thread of the event, only when the state changes, before the change returns.
class SessionService : public bedrune::Observable<SessionServiceObserver>,
                       public parlon::NetworkEngineSessionObserver,
                       public std::enable_shared_from_this<SessionService> {
    struct Private {
        explicit Private() = default;
    };

public:
    using SessionState = SessionServiceState;

    // Registers with the backend client for as long as the client lives; the registration's
    // token is not kept.
    static std::shared_ptr<SessionService> create(std::shared_ptr<parlon::SessionAccess> sessionAccessor);

    SessionService(Private, std::shared_ptr<parlon::SessionAccess> sessionAccessor);

    SessionState state() const { return state_.get(); }
    void setState(SessionState state);

    // Asks the backend client, sets the state from the answer, then completes with it.
    void validateSession(std::function<void(bool)> completion);

    void networkEngine(parlon::NetworkEngine& engine, parlon::NetworkEngineTypes::SessionInvalidReason reason) override;
    void networkEngineDidValidateSession(parlon::NetworkEngine& engine) override;
    void networkEngineDidStartDomainRotation(parlon::NetworkEngine& engine) override;

private:
    const std::shared_ptr<parlon::SessionAccess> sessionAccessor_;
    platform::Guarded<SessionState> state_{SessionState::valid};
};

}  // namespace acctora
