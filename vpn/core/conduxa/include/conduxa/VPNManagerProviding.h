#pragma once

#include <memory>

#include "partola/VPNBackend.h"
#include "partola/VPNProtocol.h"

namespace conduxa {

// The main application's source of back-ends: the same object for the same protocol, kept alive
// by the provider (the module refers to it weakly).
class VPNManagerProviding {
public:
    virtual ~VPNManagerProviding() = default;

    virtual std::shared_ptr<partola::VPNBackend> manager(partola::VPNProtocol protocol) = 0;
    // Stops the back-ends that do not serve the given protocol.
    virtual void stopManagers(partola::VPNProtocol except) = 0;
};

}  // namespace conduxa
