#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "helpertool/HelperEvents.h"
#include "helpertool/Paths.h"
#include "helpertool/Tools.h"
#include "helpertool/Validation.h"

namespace helpertool {

// The one module that sets the machine's DNS for a tunnel, and puts it back. Every tunnel kind
// goes through it; what it changed is recorded under the state folder first, so that the start
// after a crash or a power loss can undo it.
//
// Two back-ends, chosen at each apply: systemd-resolved when /etc/resolv.conf links into
// /run/systemd/resolve/ or names 127.0.0.53, otherwise the file itself, rewritten in place (it may
// be a bind mount, which a rename cannot replace).
class Resolver {
public:
    // The output interface of the kernel's route to an address; none when there is no route.
    using RouteLookup = std::function<std::optional<std::string>(const IPAddress& address)>;

    struct Request {
        std::string tunnel;                     // who sets it: a tunnel's name, or the server
        std::vector<IPAddress> servers;         // in order
        std::optional<std::string> helperLink;  // the helper's own tunnel interface, when it has one
        std::optional<IPAddress> routeTarget;   // else the link that routes to this address
    };

    Resolver(const Paths& paths, const Tools& tools, HelperEvents& events, RouteLookup routes);

    // Sets the servers; a different tunnel's setting is restored first (the first saved file is
    // kept). False when nothing could be set.
    bool apply(const Request& request);
    // Restores what `tunnel` changed; nothing when another tunnel (or none) holds it.
    void restore(const std::string& tunnel);
    // Restores whatever is recorded, whoever set it: at removal, at SIGTERM, at a start.
    void restoreAny();

private:
    bool usesResolved() const;
    bool applyFile(const Request& request);
    bool applyResolved(const Request& request);
    void restoreLocked();

    const Paths& paths_;
    const Tools& tools_;
    HelperEvents& events_;
    const RouteLookup routes_;
    std::mutex mutex_;
};

}  // namespace helpertool
