#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "helper/protocol/WireguardPayload.h"

namespace helpertool {

// The helper's tunnels. The dispatcher has checked the arguments' types and decoded the
// configuration; the controller checks every value, answers through the callbacks ("refusal
// callbacks" for a start it refuses), applies and restores DNS through the resolver module, and
// runs long work without holding up the command queue.
class TunnelController {
public:
    virtual ~TunnelController() = default;

    virtual void startWireguard(const helper::protocol::MLWireguardConfiguration& configuration,
                                const std::string& toolPath) = 0;
    virtual void stopWireguard() = 0;
    // The WireGuard state number (0 when none runs).
    virtual std::int64_t wireguardState() = 0;

    virtual void startOpenVPN(const std::string& username, const std::string& password, const std::string& config) = 0;
    virtual void stopOpenVPN() = 0;
    // The last OpenVPN state name ("disconnected" when none runs).
    virtual std::string openVPNState() = 0;

    // Stops every tunnel and restores what they changed: removal and SIGTERM.
    virtual void stopAll() = 0;
    // Removes what a crashed helper's tunnels left behind: a start that finds leftovers.
    virtual void clearLeftovers() = 0;
    // The interfaces the kill switch lets through by exact name.
    virtual std::vector<std::string> interfaceNames() const = 0;
};

class HelperEvents;
class Resolver;
class Tools;
struct Paths;

// What the tunnels work with: the helper's folders, its configured programs, its callbacks and
// its resolver module.
struct TunnelContext {
    const Paths& paths;
    const Tools& tools;
    HelperEvents& events;
    Resolver& resolver;
};

// Makes the program's tunnels once the pieces they use exist.
using TunnelFactory = std::function<std::unique_ptr<TunnelController>(const TunnelContext& context)>;

}  // namespace helpertool
