#pragma once

#include <functional>

#include "tessary/ConnectionState.h"
#include "tessary/ConnectionStateObservee.h"

namespace conduxa {

// The main application's connection controller: the state of the VPN or of the proxy, and the
// user's connect and disconnect. Implemented by the application; the module never calls it.
class ConnectionManagement : public tessary::ConnectionStateObservee {
public:
    virtual tessary::ConnectionState connectionState() const = 0;
    virtual void disconnect(std::function<void()> completion) = 0;
    virtual void connect() = 0;
    // Connects once per run of the application when the autoconnect setting asks for it.
    virtual void validateAutoconnect() = 0;
};

}  // namespace conduxa
