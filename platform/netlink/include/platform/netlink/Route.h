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

// One next hop of a route in a table dump, with where the route leads and its table.
struct TableRoute {
    std::uint32_t table = 0;  // RT_TABLE_MAIN, RT_TABLE_LOCAL, or a table of its own
    std::optional<asio::ip::address> destination;
    std::uint8_t destinationLength = 0;
    Route route;

    bool operator==(const TableRoute&) const = default;
};

}  // namespace platform
