#pragma once

#include <expected>
#include <functional>
#include <string>

#include "gorvath/BackendResult.h"
#include "gorvath/ServerProtocol.h"
#include "gorvath/VPNServer.h"
#include "platform/error/Error.h"

namespace gorvath {

// What the VPN connection core asks of the server configuration provider: a server record for a
// region and protocol, and the end of the WireGuard session the last record opened. The provider
// implements it; the core's tests use a scripted one.
class VPNServerSource {
public:
    using StopCompletion = std::function<void(std::expected<bool, platform::Error>)>;

    virtual ~VPNServerSource() = default;

    virtual void fetchConfig(const std::string& region, const ServerProtocol& protocol,
                             BackendCompletion<VPNServer> completion) = 0;
    virtual void stopWireguardServer(StopCompletion completion) = 0;
};

}  // namespace gorvath
