#pragma once

#include "tessary/ConnectionState.h"
#include "tessary/ConnectionStateObservee.h"
#include "tessary/Observer.h"

namespace tessary {

class ConnectionStateObserver : public virtual Observer {
public:
    virtual void connectionStateObservee(ConnectionStateObservee& observee, ConnectionState state) = 0;
};

}  // namespace tessary
