/*
 * Checks the WireGuard planning functions with fixed input and literal expected output, so a
 * changed word, order or number in a plan fails here. A configuration goes through
 * checkWireguardConfiguration and comes back as a checked form or a refusal text; allowed
 * addresses become ip commands, and familyBatches groups those for running. The log line and state
 * tests feed plain values to small functions and need no configuration. The configuration tests
 * start from sample(), and resolveInTable answers for host names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpertool/tunnels/WireguardPlan.h"

namespace {

using namespace helpertool::tunnels;
using helper::protocol::MLWireguardConfiguration;
using helper::protocol::MLWireguardPeer;

// Two fixed keys (32 bytes each) for the table; neither is a real one.
const std::string kKeyA = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
const std::string kKeyB = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

// The baseline has to be accepted as it stands: each table case changes one thing in it, so a
// refusal can be put down to that change. Its one peer allows both default routes, which a later
// test counts.
MLWireguardConfiguration sample() {
    return {.privateKey = kKeyA,
            .listenPort = std::nullopt,
            .fwMark = std::nullopt,
            .peers = std::vector<MLWireguardPeer>{{.publicKey = kKeyB,
                                                    .allowedIPs = std::vector<std::string>{"0.0.0.0/0", "::/0"},
                                                    .endpoint = "10.200.2.2:51820",
                                                    .persistentKeepAlive = 25,
                                                    .presharedKey = std::nullopt}},
            .address = "10.201.0.2/32,fd00:201::2/128",
            .dns = std::vector<std::string>{"10.201.0.1"}};
}

// Names resolve only through this table: the check never reaches the machine's resolver here.
std::optional<helpertool::IPAddress> resolveInTable(const std::string& host) {
    if (host == "vpn.example.test") return helpertool::parseIPAddress("192.0.2.7");
    return std::nullopt;
}

TEST(WireguardPlan, ChecksEveryValueAndNamesTheReasonWithoutAKey) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture; each works only on the copy it
        // is handed.
        void (*change)(MLWireguardConfiguration&);
        const char* refusal;  // empty: accepted
        // Compared for accepted cases only, in the form the check writes it, which may differ from
        // the input.
        const char* endpoint;
    };
    // Several cases sit right at a limit: ports 0 and 65536, and 17 peers where 16 are allowed.
    // The unbracketed IPv6 endpoint is split at its last colon, so fd00:200:2::2:51820 gives port
    // 51820 and a host that comes back in brackets. The non-canonical key differs from kKeyB only
    // in its last letter: 43 Base64 characters carry 258 bits, two more than a key needs, and a
    // lenient decoder would ignore the extra one set here. Refusals count peers from 1, so index 0
    // is "peer 1".
    const Case cases[] = {
        {.name = "sample", .change = [](MLWireguardConfiguration&) {}, .refusal = "", .endpoint = "10.200.2.2:51820"},
        {.name = "unbracketed IPv6 endpoint",
         .change = [](MLWireguardConfiguration& c) { (*c.peers)[0].endpoint = "fd00:200:2::2:51820"; },
         .refusal = "", .endpoint = "[fd00:200:2::2]:51820"},
        {.name = "bracketed IPv6 endpoint",
         .change = [](MLWireguardConfiguration& c) { (*c.peers)[0].endpoint = "[fd00:200:2::2]:443"; },
         .refusal = "", .endpoint = "[fd00:200:2::2]:443"},
        {.name = "host name resolved in the helper",
         .change = [](MLWireguardConfiguration& c) { (*c.peers)[0].endpoint = "vpn.example.test:51820"; },
         .refusal = "", .endpoint = "192.0.2.7:51820"},
        {.name = "host name that does not resolve",
         .change = [](MLWireguardConfiguration& c) { (*c.peers)[0].endpoint = "nowhere.example.test:51820"; },
         .refusal = "peer 1: the endpoint's host did not resolve", .endpoint = ""},
        {.name = "port 0", .change = [](MLWireguardConfiguration& c) { (*c.peers)[0].endpoint = "10.200.2.2:0"; },
         .refusal = "peer 1: the endpoint is not host:port with a port from 1 to 65535", .endpoint = ""},
        {.name = "port beyond 65535",
         .change = [](MLWireguardConfiguration& c) { (*c.peers)[0].endpoint = "10.200.2.2:65536"; },
         .refusal = "peer 1: the endpoint is not host:port with a port from 1 to 65535", .endpoint = ""},
        {.name = "31-byte private key",
         .change = [](MLWireguardConfiguration& c) { c.privateKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="; },
         .refusal = "the private key is not the Base64 of 32 bytes", .endpoint = ""},
        {.name = "non-canonical public key",
         .change = [](MLWireguardConfiguration& c) { (*c.peers)[0].publicKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dh="; },
         .refusal = "peer 1: the public key is not the Base64 of 32 bytes", .endpoint = ""},
        {.name = "bad preshared key",
         .change = [](MLWireguardConfiguration& c) { (*c.peers)[0].presharedKey = "short"; },
         .refusal = "peer 1: the preshared key is not the Base64 of 32 bytes", .endpoint = ""},
        {.name = "no address", .change = [](MLWireguardConfiguration& c) { c.address.reset(); },
         .refusal = "the configuration has no address", .endpoint = ""},
        {.name = "address with a bad entry",
         .change = [](MLWireguardConfiguration& c) { c.address = "10.201.0.2/32,10.201.0.300/32"; },
         .refusal = "the address is not a list of CIDRs", .endpoint = ""},
        {.name = "no peers", .change = [](MLWireguardConfiguration& c) { c.peers->clear(); },
         .refusal = "a configuration has 1 to 16 peers", .endpoint = ""},
        {.name = "17 peers",
         .change = [](MLWireguardConfiguration& c) { c.peers->resize(17, c.peers->front()); },
         .refusal = "a configuration has 1 to 16 peers", .endpoint = ""},
        {.name = "allowed address that is no CIDR",
         .change = [](MLWireguardConfiguration& c) { (*c.peers)[0].allowedIPs = std::vector<std::string>{"0.0.0.0"}; },
         .refusal = "peer 1: the allowed addresses are not CIDRs", .endpoint = ""},
        {.name = "DNS entry that is no address",
         .change = [](MLWireguardConfiguration& c) { c.dns = std::vector<std::string>{"10.201.0.1\nnameserver 6.6.6.6"}; },
         .refusal = "a DNS server is not an IP address", .endpoint = ""},
        {.name = "listen port beyond 65535", .change = [](MLWireguardConfiguration& c) { c.listenPort = "65536"; },
         .refusal = "the listen port is not a number from 0 to 65535", .endpoint = ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh copy for each case, so no change carries over to the next one.
        auto configuration = sample();
        test.change(configuration);
        const auto checked = checkWireguardConfiguration(configuration, resolveInTable);
        if (std::string(test.refusal).empty()) {
            // An assertion rather than an expectation, because the next line reads the value; a
            // failure ends the whole test and the remaining cases do not run.
            ASSERT_TRUE(checked.has_value()) << checked.error();
            EXPECT_EQ(checked->uapi.peers.at(0).endpoint, test.endpoint);
        } else {
            ASSERT_FALSE(checked.has_value());
            // The whole text is compared, so a message that also quoted the offending key would
            // fail.
            EXPECT_EQ(checked.error(), test.refusal);
        }
    }
}

TEST(WireguardPlan, KeepsTheHelpersMarkAndListsEachAllowedAddressOnce) {
    auto configuration = sample();
    // A mark in the configuration is accepted but not used: markIgnored reports it, and the
    // request still carries 51820.
    configuration.fwMark = "1234";
    // Zero is valid for the listen port, although the same number is refused as an endpoint's
    // port.
    configuration.listenPort = "0";
    // With the peer doubled, the two default routes are named four times in all, and the checked
    // list must still hold two.
    configuration.peers->push_back(configuration.peers->front());
    const auto checked = checkWireguardConfiguration(configuration, resolveInTable);
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_TRUE(checked->markIgnored);
    EXPECT_EQ(checked->uapi.listenPort, 0);
    ASSERT_EQ(checked->allowedIPs.size(), 2u);
    EXPECT_EQ(checked->addresses.at(1).text(), "fd00:201::2/128");
    EXPECT_EQ(checked->dns.at(0).text, "10.201.0.1");
    // The line break belongs to the search: without it a longer number such as 518200 would match
    // too.
    EXPECT_NE(uapiSetRequest(checked->uapi).find("fwmark=51820\n"), std::string::npos);
}

TEST(WireguardPlan, RoutesDefaultsThroughTheTunnelsTableWithRulesInTheHelpersRange) {
    const std::vector<helpertool::CIDR> allowed{*helpertool::parseCIDR("0.0.0.0/0"), *helpertool::parseCIDR("::/0"),
                                                *helpertool::parseCIDR("10.9.0.0/16")};
    const std::vector<std::vector<std::string>> expected{
        {"-4", "route", "add", "0.0.0.0/0", "dev", "tavwg0", "table", "51820"},
        {"-4", "rule", "add", "priority", "21820", "table", "main", "suppress_prefixlength", "0"},
        {"-4", "rule", "add", "priority", "21821", "not", "fwmark", "51820", "table", "51820"},
        {"-6", "route", "add", "::/0", "dev", "tavwg0", "table", "51820"},
        {"-6", "rule", "add", "priority", "21822", "table", "main", "suppress_prefixlength", "0"},
        {"-6", "rule", "add", "priority", "21823", "not", "fwmark", "51820", "table", "51820"},
        {"-4", "route", "add", "10.9.0.0/16", "dev", "tavwg0"},
    };
    EXPECT_EQ(routeCommands("tavwg0", allowed), expected);

    // The removal covers every priority the plan can use, for both families, as often as a
    // priority can hold a rule, then the table and the link's routes: one batch for each family.
    const auto removal = removalCommands("tavwg0");
    // The rules to remove are derived from the expected plan: word 1 tells a rule from a route and
    // word 4 is its priority, so "-4 rule add priority 21820 ..." asks for "-4 rule del priority
    // 21820".
    for (const auto& command : expected) {
        if (command[1] != "rule") continue;
        const std::vector<std::string> wanted{command[0], "rule", "del", "priority", command[4]};
        EXPECT_EQ(std::ranges::count(removal, wanted), kRuleDeletionsPerPriority) << command[4];
    }
    const auto removalBatches = familyBatches(removal);
    // A batch is an unbroken run of one family, so two batches also prove that the removal does
    // not alternate between families.
    ASSERT_EQ(removalBatches.size(), 2u);
    for (const auto& batch : removalBatches) {
        EXPECT_TRUE(batch.lines.ends_with("route flush table 51820\nroute flush dev tavwg0\n")) << batch.lines;
    }

    // One ip for each run of a family, the order kept: the last route comes after the IPv6 rules.
    const auto batches = familyBatches(expected);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].family, "-4");
    // The family flag is taken off each command and kept once in the batch; the other words are
    // joined by spaces, one command to a line.
    EXPECT_EQ(batches[0].lines,
              "route add 0.0.0.0/0 dev tavwg0 table 51820\n"
              "rule add priority 21820 table main suppress_prefixlength 0\n"
              "rule add priority 21821 not fwmark 51820 table 51820\n");
    EXPECT_EQ(batches[1].family, "-6");
    EXPECT_EQ(batches[2].family, "-4");
    EXPECT_EQ(batches[2].lines, "route add 10.9.0.0/16 dev tavwg0\n");
}

TEST(WireguardPlan, ErrorLinesAreFatalAndOthersAreEvents) {
    EXPECT_TRUE(isWireguardErrorLine("ERROR: (tavwg0) 2026/12/14 21:00:00 Failed to send handshake initiation: x"));
    // Only the start of the line counts, so an error text quoted inside a debug message is not
    // fatal.
    EXPECT_FALSE(isWireguardErrorLine("DEBUG: (tavwg0) 2026/12/14 21:00:00 ERROR: not at the start"));
    EXPECT_TRUE(reportsHandshake("DEBUG: (tavwg0) 2026/12/14 21:00:00 peer(xTIB…p8Dg) - Received handshake response"));
    // Sending an initiation says nothing about the peer; a received response shows that it
    // answered.
    EXPECT_FALSE(reportsHandshake("DEBUG: (tavwg0) 2026/12/14 21:00:00 peer(xTIB…p8Dg) - Sending handshake initiation"));
}

TEST(WireguardPlan, StateFollowsTheNewestHandshake) {
    namespace state = wireguard_state;
    struct Case {
        std::int64_t current;
        // In seconds, on the same clock as now; 0 stands for no handshake yet.
        std::int64_t handshake;
        std::int64_t now;
        std::int64_t next;
    };
    // The limit is an age of 180 seconds: at 1000, a handshake at 820 keeps the tunnel connected
    // and one at 819 makes it reasserting. Without any handshake a connecting tunnel stays
    // connecting, although 0 would count as very old. Reasserting lasts until a recent handshake
    // arrives.
    const Case cases[] = {
        {.current = state::connecting, .handshake = 0, .now = 1000, .next = state::connecting},
        {.current = state::connecting, .handshake = 990, .now = 1000, .next = state::connected},
        {.current = state::connected, .handshake = 1000 - 180, .now = 1000, .next = state::connected},
        {.current = state::connected, .handshake = 1000 - 181, .now = 1000, .next = state::reasserting},
        {.current = state::reasserting, .handshake = 1000 - 181, .now = 1000, .next = state::reasserting},
        {.current = state::reasserting, .handshake = 999, .now = 1000, .next = state::connected},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(nextWireguardState(test.current, test.handshake, test.now), test.next)
            << test.current << " " << test.handshake;
    }
}

}  // namespace
