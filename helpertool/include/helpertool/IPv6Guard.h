#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "helpertool/HelperEvents.h"
#include "helpertool/Tools.h"

namespace helpertool {

inline constexpr std::string_view kIPv6GuardTable = "tavrin_ipv6guard";

// The nft script of the guard: IPv6 leaving through any interface is dropped, except on the
// loopback and to link-local and multicast-scope link addresses (neighbour discovery).
std::string ipv6GuardScript();

// Holds IPv6 back while a tunnel that carries only IPv4 is up, so that IPv6 cannot leave outside
// it: one nftables table of its own, owned by the tunnel that raised it.
class IPv6Guard {
public:
    IPv6Guard(const Tools& tools, HelperEvents& events) : tools_(tools), events_(events) {}

    // Raises the guard for `tunnel`; true when the table is in place.
    bool raise(const std::string& tunnel);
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
