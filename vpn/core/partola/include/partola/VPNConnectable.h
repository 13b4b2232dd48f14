#pragma once

#include <functional>
#include <optional>
#include <string>

#include "partola/VPNServerInfo.h"

namespace partola {

// A back-end's tunnel.
class VPNConnectable {
public:
    virtual ~VPNConnectable() = default;

    // Stops the tunnel and runs the completion (when given) once it has stopped, also when it
    // was not running.
    virtual void stop(std::function<void()> completion) = 0;
    // Starts connecting with the current server and preferences; true when a start was begun.
    virtual bool start() = 0;
    virtual std::optional<VPNServerInfo> server() const = 0;
    virtual void setServer(std::optional<VPNServerInfo> server) = 0;
    // The server address in use.
    virtual std::optional<std::string> currentAddress() const = 0;
};

}  // namespace partola
