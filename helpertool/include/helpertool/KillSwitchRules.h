#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helpertool {

inline constexpr std::string_view kKillSwitchTable = "tavrin_killswitch";
// The firewall mark of WireGuard's own packets (its routing and this rule rely on it).
inline constexpr unsigned kWireguardMark = 51820;

// How the IKEv2 service's tunnelled packets show, after the IPsec back-end in use: the kernel's
// ESP routes them by an IPsec policy going out and leaves a security path on them coming in;
// strongSwan's userspace ESP passes them through a device of its own, matched by its exact name
// (none while charon has not made it: nothing passes through a device that is not there).
struct IKEv2Packets {
    bool kernelIPsec = false;
    std::optional<std::string> userspaceDevice;
};

// What the kill switch lets through, every value already parsed and printed by the helper
// (docs/security.md, "The kill switch's rules").
struct KillSwitchPolicy {
    std::vector<std::string> allowed4;          // IPv4 addresses
    std::vector<std::string> allowed6;          // IPv6 addresses
    std::vector<std::string> tunnelInterfaces;  // the helper's own tunnel interfaces, exact names
    std::optional<IKEv2Packets> ikev2;          // when the connection is IKEv2
    bool passLAN = false;
};

// The nft script that replaces the table in one transaction: it declares the table (so that the
// delete cannot fail), deletes it, and adds it again with its sets and chains.
std::string killSwitchScript(const KillSwitchPolicy& policy);

}  // namespace helpertool
