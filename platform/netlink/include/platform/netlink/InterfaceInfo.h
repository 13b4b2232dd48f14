#pragma once

#include <cstdint>
#include <string>

namespace platform {

// State and type of one network interface.
struct InterfaceInfo {
    int index = 0;
    std::string name;
    std::string kind;         // the link kind ("veth", "tun", "wireguard", …); empty for a plain device
    std::uint16_t type = 0;   // ARPHRD_ETHER, ARPHRD_LOOPBACK, ...
    std::uint32_t flags = 0;  // IFF_* of the link message
    bool wireless = false;

    // Administratively up and with a carrier: the kernel may keep routes on a link without one.
    bool isUp() const;
    bool isLoopback() const;
    // Ethernet framing without a radio: what counts as a wired link.
    bool isWiredEthernet() const;
};

}  // namespace platform
