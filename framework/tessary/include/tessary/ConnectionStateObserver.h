#pragma once

#include <cstdint>

#include "tessary/ConnectionState.h"
#include "tessary/ConnectionStateObservee.h"
#include "tessary/Observer.h"

namespace tessary {

class ConnectionStateObserver : public virtual Observer {
public:
    virtual void connectionStateObservee(ConnectionStateObservee& observee, ConnectionState state) = 0;
    // The state with the connection attempt it belongs to (see ConnectionAttempt.h).
    virtual void connectionAttemptStateDidChange(ConnectionStateObservee& observee, ConnectionState state,
                                                 std::uint64_t /*attempt*/) {
        connectionStateObservee(observee, state);
    }
    // The observee starts the connection again for a changed choice (protocol, location, DNS
    // filtering): the attempts told so far are being replaced by the person's request, and their
    // ends are no failure. Told before the new attempt's first state, in order with the states.
    virtual void connectionWillReconnect(ConnectionStateObservee& /*observee*/) {}
};

}  // namespace tessary
