#pragma once

#include <memory>

#include "partola/VPNConfiguration.h"
#include "platform/systemvpn/IKEv2Protocol.h"

namespace partola {

// The system VPN manager's protocol for a configuration; never null. The manual-password case
// resolves the server's host name, blocking its caller on the resolver.
std::shared_ptr<platform::IKEv2Protocol> buildIKEv2Protocol(const VPNConfiguration& configuration);

}  // namespace partola
