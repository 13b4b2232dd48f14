#pragma once

#include <asio/ip/address.hpp>
#include <cstdint>

namespace platform {

// One address the machine holds on one of its interfaces.
struct InterfaceAddress {
    int interfaceIndex = 0;
    asio::ip::address address;
    std::uint8_t prefixLength = 0;

    bool operator==(const InterfaceAddress&) const = default;
};

}  // namespace platform
