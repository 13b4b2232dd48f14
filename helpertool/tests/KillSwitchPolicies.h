/*
 * Builds a fixed list of kill switch policies, each with a name, for tests that compare the nft
 * text made from them with golden files. The cases vary the allowed addresses, the tunnel
 * interfaces, the IKEv2 packets and the LAN setting.
 */
#pragma once

#include <string>
#include <vector>

#include "helpertool/KillSwitchRules.h"

namespace helpertool::testing {

// The policies whose nft text is kept as golden files (named after the rules they exercise).
struct NamedPolicy {
    // Ties the policy to its golden file, so renaming one means renaming the other.
    std::string name;
    KillSwitchPolicy policy;
};

// Inline because the header may be included by several test files. The list is built anew for each
// call, so a caller can change its copy.
inline std::vector<NamedPolicy> killSwitchPolicies() {
    // In the two IKEv2 cases, ESP handled by the kernel comes without a device, while userspace
    // ESP names ipsec0. The last case allows no address and no interface at all.
    return {
        {.name = "rules1-4_7_ipv4",
         .policy = {.allowed4 = {"203.0.113.7"}, .allowed6 = {}, .tunnelInterfaces = {"tavwg0", "tavtun0"},
                    .ikev2 = std::nullopt, .passLAN = false}},
        {.name = "rules1-4_7_ipv4_ipv6",
         .policy = {.allowed4 = {"203.0.113.7", "198.51.100.1"}, .allowed6 = {"2001:db8::7"},
                    .tunnelInterfaces = {"tavwg0"}, .ikev2 = std::nullopt, .passLAN = false}},
        {.name = "rule3_resolved_host_name",
         .policy = {.allowed4 = {"127.0.0.1"}, .allowed6 = {"::1"}, .tunnelInterfaces = {}, .ikev2 = std::nullopt, .passLAN = false}},
        {.name = "rule5_ikev2_kernel_esp",
         .policy = {.allowed4 = {"203.0.113.7"}, .allowed6 = {}, .tunnelInterfaces = {},
                    .ikev2 = IKEv2Packets{.kernelIPsec = true, .userspaceDevice = std::nullopt}, .passLAN = false}},
        {.name = "rule5_ikev2_userspace_esp",
         .policy = {.allowed4 = {"203.0.113.7"}, .allowed6 = {}, .tunnelInterfaces = {},
                    .ikev2 = IKEv2Packets{.kernelIPsec = false, .userspaceDevice = "ipsec0"}, .passLAN = false}},
        {.name = "rule6_pass_lan",
         .policy = {.allowed4 = {"203.0.113.7"}, .allowed6 = {}, .tunnelInterfaces = {"tavwg0"}, .ikev2 = std::nullopt, .passLAN = true}},
        {.name = "empty_list",
         .policy = {.allowed4 = {}, .allowed6 = {}, .tunnelInterfaces = {}, .ikev2 = std::nullopt, .passLAN = false}},
    };
}

}  // namespace helpertool::testing
