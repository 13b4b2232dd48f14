/*
 * Blocks outgoing IPv6 while a tunnel needs it, through an nft table of its own. raise loads the
 * table and notes the tunnel as owner, lift removes it for that owner alone, and liftAny removes
 * it whoever raised it. The mutex is held across the nft runs, so the table and owner_ change
 * together.
 */
#include "helpertool/IPv6Guard.h"

#include <sys/socket.h>

namespace helpertool {

std::string ipv6GuardScript(const std::optional<IPAddress>& server) {
    const std::string table(kIPv6GuardTable);
    // Reached over IPv6, the server gets the tunnel's own packets: without them the tunnel itself
    // could not run (NAT traversal puts ESP into UDP 4500).
    std::string tunnelRules;
    // The accept rules must stand before the final drop, as nft takes the first verdict in a
    // chain. An IPv4 server needs none.
    if (server && server->family == AF_INET6) {
        tunnelRules = "        ip6 daddr " + server->text + " udp dport { 500, 4500 } accept\n"
                      "        ip6 daddr " + server->text + " meta l4proto esp accept\n";
    }
    // Adding then deleting first makes the script replace an older table in the same transaction.
    return "table inet " + table + "\n"
           "delete table inet " + table + "\n"
           "table inet " + table + " {\n"
           "    chain output {\n"
           "        type filter hook output priority 0; policy accept;\n"
           "        meta nfproto ipv6 oif lo accept\n"
           "        ip6 daddr fe80::/10 accept\n"
           "        ip6 daddr ff02::/16 accept\n" +
           tunnelRules +
           "        meta nfproto ipv6 drop\n"
           "    }\n"
           "}\n";
}

bool IPv6Guard::raise(const std::string& tunnel, const std::optional<std::string>& server) {
    std::lock_guard lock(mutex_);
    // A server given by host name does not parse and gets no rule of its own.
    const auto address = server ? parseIPAddress(*server) : std::nullopt;
    const auto loaded = tools_.run("nft", {"-f", "-"}, ipv6GuardScript(address));
    if (!loaded || !loaded->succeeded()) {
        events_.generalLog("IPv6 guard: " + (loaded ? (loaded->errorLines.empty() ? std::string("nft failed") : loaded->errorLines.front())
                                                    : loaded.error()));
        // nft applies a script whole or not at all, so an earlier table and its owner stay as they
        // were.
        return false;
    }
    owner_ = tunnel;
    return true;
}

void IPv6Guard::lift(const std::string& tunnel) {
    std::lock_guard lock(mutex_);
    // After raise("a") and raise("b"), lift("a") does nothing, and the guard stays up for b.
    if (owner_ != tunnel) return;
    tools_.succeeds("nft", {"delete", "table", "inet", std::string(kIPv6GuardTable)});
    owner_.reset();
}

void IPv6Guard::liftAny() {
    std::lock_guard lock(mutex_);
    // owner_ does not outlive the process, so a table left by an earlier run is found by listing.
    const auto listed = tools_.run("nft", {"list", "tables"});
    if (listed && listed->succeeded()) {
        for (const auto& line : listed->outputLines) {
            if (line == "table inet " + std::string(kIPv6GuardTable)) {
                tools_.succeeds("nft", {"delete", "table", "inet", std::string(kIPv6GuardTable)});
            }
        }
    }
    owner_.reset();
}

}  // namespace helpertool
