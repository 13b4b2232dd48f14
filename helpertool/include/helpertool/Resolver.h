#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpertool/HelperEvents.h"
#include "helpertool/Paths.h"
#include "helpertool/Tools.h"
#include "helpertool/Validation.h"

namespace helpertool {

// The tunnel that changed the resolver: its end puts the change back. The IKEv2 service runs one
// connection per client uid, and DNS injected for a server belongs to the caller's connection.
struct ResolverOwner {
    enum class Tunnel { wireguard, openvpn, systemVPN };

    Tunnel tunnel = Tunnel::wireguard;
    uid_t uid = 0;  // systemVPN only

    static ResolverOwner wireguard() { return {.tunnel = Tunnel::wireguard, .uid = 0}; }
    static ResolverOwner openVPN() { return {.tunnel = Tunnel::openvpn, .uid = 0}; }
    static ResolverOwner systemVPN(uid_t uid) { return {.tunnel = Tunnel::systemVPN, .uid = uid}; }

    // The name in the stored record, as earlier versions wrote it: "wireguard", "openvpn" and the
    // IKEv2 connection's name "tavrin-<uid>". Any other name (earlier versions keyed injected DNS
    // by the server's address) is no owner: only a restore of whatever is recorded undoes it.
    std::string recordName() const;
    static std::optional<ResolverOwner> fromRecordName(std::string_view name);

    friend bool operator==(const ResolverOwner&, const ResolverOwner&) = default;
};

// The one module that sets the machine's DNS for a tunnel, and puts it back. Every tunnel kind
// goes through it; what it changed is recorded under the state folder first, so that the start
// after a crash or a power loss can undo it.
//
// Two back-ends, chosen at each apply: systemd-resolved when /etc/resolv.conf links into
// /run/systemd/resolve/ or names 127.0.0.53, otherwise the file itself, rewritten in place (it may
// be a bind mount, which a rename cannot replace).
//
// A restore puts back only over what the helper itself set: when the file (or the link's servers)
// changed since, a network's DHCP or a boot wrote them, and the newer values stay.
class Resolver {
public:
    // The output interface of the kernel's route to an address; none when there is no route.
    using RouteLookup = std::function<std::optional<std::string>(const IPAddress& address)>;

    struct Request {
        ResolverOwner owner;
        std::vector<IPAddress> servers;         // in order
        std::optional<std::string> helperLink;  // the helper's own tunnel interface, when it has one
        std::optional<IPAddress> routeTarget;   // else the link that routes to this address
    };

    Resolver(const Paths& paths, const Tools& tools, HelperEvents& events, RouteLookup routes);

    // Sets the servers; a different tunnel's setting is restored first (the first saved file is
    // kept), the same tunnel's again keeps what it saved the first time. False when nothing could
    // be set.
    bool apply(const Request& request);
    // Restores what `owner` changed; nothing when another tunnel (or none) holds it.
    void restore(const ResolverOwner& owner);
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
