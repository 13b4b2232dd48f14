#pragma once

#include "parlon/SessionServiceState.h"

namespace parlon {

class SessionService;

// Hears the session service on the thread that changed it (the network engine is the one).
class SessionServiceObserver {
public:
    virtual ~SessionServiceObserver() = default;

    // Only when the state differs from the one announced last.
    virtual void sessionService(SessionService& service, SessionServiceState state) = 0;
    // After every storing of new tokens, whether or not the state changed.
    virtual void sessionServiceDidUpdateTokens(SessionService& service) = 0;
};

}  // namespace parlon
