#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "helpertool/Authorization.h"
#include "helpertool/HelperConfig.h"
#include "helpertool/HelperEvents.h"
#include "helpertool/KillSwitch.h"
#include "helpertool/Paths.h"
#include "helpertool/Resolver.h"
#include "helpertool/SystemProxy.h"
#include "helpertool/TunnelController.h"
#include "platform/xpc/PeerCredentials.h"
#include "platform/xpc/XPCMessage.h"

namespace helpertool {

// What the dispatcher works with; the program wires the real pieces, tests their own.
struct HelperContext {
    const Paths& paths;
    const HelperConfig& config;
    HelperEvents& events;
    KillSwitch& killSwitch;
    Resolver& resolver;
    ProxyBackend& proxy;
    TokenStore& tokens;
    TunnelController& tunnels;
    std::string version;
    // Installs the bundle copy over the program; true when it did (the restart follows the reply).
    std::function<bool()> installFromBundle;
    std::function<void()> restartAfterInstall;
    // Ends what runs beside the tunnels (the IKEv2 service and its IPv6 guard): removal.
    std::function<void()> stopServices;
    // How the IKEv2 service's packets show, for the kill switch; without it, as the kernel's ESP.
    std::function<IKEv2Packets()> ikev2Packets;
    // Removes units, configuration and program; true when nothing is left.
    std::function<bool()> removeInstallation;
    std::function<void()> exitAfterRemoval;
};

// Runs one call: the selector table checks the selector, the count and types of the arguments
// and decodes the payload; what fails there gets an error frame. A refusal on the merits is
// answered the command's normal way (false, refusal callbacks, a "generalLog:" line).
class Dispatcher {
public:
    struct Outcome {
        std::optional<platform::XPCMessage> answer;
        std::function<void()> afterAnswer;  // runs once the answer is written
    };

    explicit Dispatcher(HelperContext& context) : context_(context) {}

    Outcome handle(const platform::PeerCredentials& peer, const platform::XPCMessage& call);

    // Removal in its order: tunnels, the IKEv2 service and IPv6 guard, kill switch, DNS, proxy,
    // files. True when all of it went.
    bool tearDownForRemoval();

private:
    HelperContext& context_;
};

}  // namespace helpertool
