/*
 * Checks the text of the guard's script without loading it: which accept rules it has for a server
 * over IPv6, over IPv4 or for none, and where they stand.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "helpertool/IPv6Guard.h"

namespace {

// Only a server reached over IPv6 gets rules, and they come before the drop.
TEST(IPv6GuardScript, LetsTheTunnelsOwnPacketsToAnIPv6ServerThrough) {
    const struct {
        const char* server;
        bool letThrough;
    } rows[] = {{"2001:db8::7", true}, {"203.0.113.7", false}, {nullptr, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.server == nullptr ? "no server" : row.server);
        const auto server = row.server == nullptr ? std::nullopt : helpertool::parseIPAddress(row.server);
        const auto script = helpertool::ipv6GuardScript(server);
        // The searched address is fixed, so in the rows without an IPv6 server both searches must
        // find nothing.
        const auto ike = script.find("ip6 daddr 2001:db8::7 udp dport { 500, 4500 } accept\n");
        const auto esp = script.find("ip6 daddr 2001:db8::7 meta l4proto esp accept\n");
        const auto drop = script.find("meta nfproto ipv6 drop\n");
        ASSERT_NE(drop, std::string::npos);
        EXPECT_EQ(ike != std::string::npos, row.letThrough) << script;
        EXPECT_EQ(esp != std::string::npos, row.letThrough) << script;
        if (row.letThrough) {
            // The first verdict that drops a packet is final, so an accept rule placed after the
            // drop would have no effect.
            EXPECT_LT(ike, drop);
            EXPECT_LT(esp, drop);
        }
        EXPECT_EQ(script.find("203.0.113.7"), std::string::npos);
    }
}

}  // namespace
