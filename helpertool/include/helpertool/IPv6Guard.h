#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "helpertool/HelperEvents.h"
#include "helpertool/Tools.h"
#include "helpertool/Validation.h"

namespace helpertool {

inline constexpr std::string_view kIPv6GuardTable = "tavrin_ipv6guard";

// The nft script of the guard: IPv6 leaving through any interface is dropped, except on the
// loopback, to link-local and multicast-scope link addresses (neighbour discovery), and, when the
// tunnel's server is an IPv6 address, the tunnel's own key exchange (UDP 500 and 4500) and ESP to it.
std::string ipv6GuardScript(const std::optional<IPAddress>& server);

// Holds IPv6 back while a tunnel that carries only IPv4 is up, so that IPv6 cannot leave outside
// it: one nftables table of its own, owned by the tunnel that raised it.
class IPv6Guard {
public:
    IPv6Guard(const Tools& tools, HelperEvents& events) : tools_(tools), events_(events) {}

    // Raises the guard for `tunnel`, whose packets go to `server` (an address; anything else lets
    // nothing more through); true when the table is in place. Raising it again replaces it.
    bool raise(const std::string& tunnel, const std::optional<std::string>& server);
    // Lifts it when `tunnel` raised it.
    void lift(const std::string& tunnel);
    // Lifts whatever is in place: at the helper's start and exit.
    void liftAny();

private:
    const Tools& tools_;
    HelperEvents& events_;
    std::mutex mutex_;
    std::optional<std::string> owner_;
};

}  // namespace helpertool
