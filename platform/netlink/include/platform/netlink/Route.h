#pragma once

#include <asio/ip/address.hpp>
#include <cstdint>
#include <optional>

namespace platform {

// One route of the kernel's table as the route queries report it.
struct Route {
    int family = 0;                            // AF_INET or AF_INET6
    int interfaceIndex = 0;                    // output interface; 0 when the route names none
    std::optional<asio::ip::address> gateway;  // absent for a route on the link itself
    std::optional<asio::ip::address> local;    // the preferred source address
    std::uint8_t type = 0;                     // RTN_UNICAST, RTN_LOCAL, ...
    std::uint32_t metric = 0;

    bool operator==(const Route&) const = default;
};

}  // namespace platform
