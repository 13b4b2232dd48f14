#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace helpertool {

inline constexpr std::string_view kKillSwitchTable = "tavrin_killswitch";
// The firewall mark of WireGuard's own packets (its routing and this rule rely on it).
inline constexpr unsigned kWireguardMark = 51820;

// What the kill switch lets through, every value already parsed and printed by the helper
// (docs/security.md, "The kill switch's rules").
struct KillSwitchPolicy {
    std::vector<std::string> allowed4;          // IPv4 addresses
    std::vector<std::string> allowed6;          // IPv6 addresses
    std::vector<std::string> tunnelInterfaces;  // the helper's own tunnel interfaces, exact names
    bool isIKEv2 = false;
    bool passLAN = false;
};

// The nft script that replaces the table in one transaction: it declares the table (so that the
// delete cannot fail), deletes it, and adds it again with its sets and chains.
std::string killSwitchScript(const KillSwitchPolicy& policy);

}  // namespace helpertool
