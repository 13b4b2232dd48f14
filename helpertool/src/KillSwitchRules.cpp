#include "helpertool/KillSwitchRules.h"

namespace helpertool {

namespace {

std::string joined(const std::vector<std::string>& values, bool quoted) {
    std::string text;
    for (const auto& value : values) {
        if (!text.empty()) text += ", ";
        text += quoted ? "\"" + value + "\"" : value;
    }
    return text;
}

std::string set(std::string_view name, std::string_view type, const std::vector<std::string>& elements) {
    std::string text = "    set " + std::string(name) + " {\n        type " + std::string(type) + "\n";
    if (!elements.empty()) text += "        elements = { " + joined(elements, false) + " }\n";
    return text + "    }\n";
}

// One chain; `out` picks the direction words (daddr/oifname or saddr/iifname).
std::string chain(const KillSwitchPolicy& policy, bool out) {
    const std::string address = out ? "daddr" : "saddr";
    const std::string interface = out ? "oifname" : "iifname";
    std::string text = "    chain " + std::string(out ? "output" : "input") + " {\n";
    text += "        type filter hook " + std::string(out ? "output" : "input") + " priority 0; policy drop;\n";
    // Rule 1: loopback.
    text += "        " + interface + " \"lo\" accept\n";
    // Rule 2: the helper's tunnels, and WireGuard's own packets.
    if (!policy.tunnelInterfaces.empty()) {
        text += "        " + interface + " { " + joined(policy.tunnelInterfaces, true) + " } accept\n";
    }
    text += "        meta mark " + std::to_string(kWireguardMark) + " accept\n";
    // Rule 3: the allowed list.
    text += "        ip " + address + " @allowed4 accept\n";
    text += "        ip6 " + address + " @allowed6 accept\n";
    // Rule 4: DHCP in each family, IPv6 router and neighbour discovery.
    text += out ? "        meta nfproto ipv4 udp sport 68 udp dport 67 accept\n"
                : "        meta nfproto ipv4 udp sport 67 udp dport 68 accept\n";
    text += out ? "        meta nfproto ipv6 udp sport 546 udp dport 547 accept\n"
                : "        meta nfproto ipv6 udp sport 547 udp dport 546 accept\n";
    text += "        icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert } accept\n";
    // Rule 5: IPsec of the IKEv2 service, as its back-end gives it. The kernel holds a security
    // path on received packets only: it refuses the match in an output chain.
    if (policy.ikev2 && policy.ikev2->kernelIPsec) {
        text += out ? "        rt ipsec exists accept\n" : "        meta secpath exists accept\n";
    }
    if (policy.ikev2 && policy.ikev2->userspaceDevice) {
        text += "        " + interface + " \"" + *policy.ikev2->userspaceDevice + "\" accept\n";
    }
    // Rule 6: the local network.
    if (policy.passLAN) {
        text += "        ip " + address +
                " { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/4, 255.255.255.255 } accept\n";
        text += "        ip6 " + address + " { fe80::/10, fc00::/7, ff00::/8 } accept\n";
    }
    // Rule 7: answers to what was let out.
    if (!out) text += "        ct state established,related accept\n";
    return text + "    }\n";
}

}  // namespace

std::string killSwitchScript(const KillSwitchPolicy& policy) {
    const std::string table = "inet " + std::string(kKillSwitchTable);
    std::string text = "table " + table + "\ndelete table " + table + "\ntable " + table + " {\n";
    text += set("allowed4", "ipv4_addr", policy.allowed4);
    text += set("allowed6", "ipv6_addr", policy.allowed6);
    text += chain(policy, true);
    text += chain(policy, false);
    return text + "}\n";
}

}  // namespace helpertool
