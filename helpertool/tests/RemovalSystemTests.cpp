/*
 * Runs the helper program's remove command against an instance that has set a kill switch, DNS and
 * leftovers of tunnels, and checks that the firewall tables, the resolver file and the links are
 * back to what they were before. The same test runs with the helper still serving and with it
 * killed first. The state is noted before any change and compared after the removal.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "HelperInstance.h"
#include "testbed/RunProgram.h"

namespace {

using helpertool::testing::HelperInstance;
using helpertool::testing::readText;
using helpertool::testing::startHelper;

constexpr const char* kOwnResolverText = "# the namespace's own\nnameserver 192.0.2.53\n";

// Whether a helper still serves when `remove` runs: the client's fallback meets either.
struct RemovalCase {
    const char* name;
    // False makes the test kill the helper just before the removal.
    bool helperServes;
};

class HelperRemoval : public ::testing::TestWithParam<RemovalCase> {
protected:
    // Puts "ip netns exec <name>" in front of the command. One that cannot be run marks the test
    // as failed but returns an empty text, and the test goes on.
    std::string inNamespace(const HelperInstance& helper, std::vector<std::string> command) {
        command.insert(command.begin(), {"ip", "netns", "exec", helper.space().name()});
        const auto result = testbed::runProgram(command);
        EXPECT_TRUE(result.has_value());
        return result ? result->output : std::string();
    }
    // One line per link, so that two listings can be compared as plain text.
    std::string links(const HelperInstance& helper) {
        return inNamespace(helper, {"ip", "-o", "link", "show"});
    }
};

TEST_P(HelperRemoval, LeavesTheFirewallResolverAndLinksAsTheyWereBefore) {
    // A name of this run alone: WireGuard's control sockets are shared by every namespace.
    const std::string tunnelLink = "trm" + std::to_string(::getpid()) + (GetParam().helperServes ? "s" : "k");
    // The link's name is added to the configuration, which is how the removal can know it.
    const auto helper = startHelper(HelperInstance::options(
        HelperInstance::defaultConfig() + "wireguard_interface=" + tunnelLink + "\n", kOwnResolverText));
    ASSERT_TRUE(helper);
    const std::string tablesBefore = helper->nft({"list", "tables"});
    const std::string linksBefore = links(*helper);

    ASSERT_EQ(helper
                  ->call("enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:",
                         R"([["203.0.113.7"],false,false])")
                  .text,
              "true");
    ASSERT_EQ(
        helper
            ->call("injectDNSForServer:dnsAddresses:withCompletion:", R"(["203.0.113.7",["198.51.100.53"]])")
            .text,
        "true");
    // What an IKEv2 connection and a WireGuard tunnel leave when the helper dies under them.
    inNamespace(*helper, {"nft", "add", "table", "inet", "tavrin_ipv6guard"});
    // A veth stands in for the WireGuard link, and deleting it takes its "p" end along. With a
    // seven-digit pid the longer name has 3 + 7 + 2 = 12 characters, within the 15 Linux allows.
    inNamespace(*helper, {"ip", "link", "add", tunnelLink, "type", "veth", "peer", "name", tunnelLink + "p"});
    // All three must differ now, or finding them unchanged at the end would prove nothing.
    ASSERT_NE(helper->nft({"list", "tables"}), tablesBefore);
    ASSERT_NE(readText(helper->resolverFile()), kOwnResolverText);
    ASSERT_NE(links(*helper), linksBefore);
    if (!GetParam().helperServes) helper->kill();

    // The root option points the command at this instance's files, and the namespace at its
    // firewall and links.
    const auto removed =
        testbed::runProgram({"ip", "netns", "exec", helper->space().name(), TAVRIN_HELPER_PROGRAM, "remove",
                             "--root", helper->root().string()});
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->exitStatus, 0) << removed->output;
    // Holds in both cases: a helper that was serving must be gone after the removal too.
    EXPECT_TRUE(helper->waitForExit());
    EXPECT_EQ(helper->nft({"list", "tables"}), tablesBefore);
    EXPECT_EQ(readText(helper->resolverFile()), kOwnResolverText);
    EXPECT_EQ(links(*helper), linksBefore);
    EXPECT_FALSE(std::filesystem::exists(helper->root() / "etc/tavrin-helper"));
    EXPECT_FALSE(std::filesystem::exists(helper->root() / "var/lib/tavrin-helper"));
}

INSTANTIATE_TEST_SUITE_P(Helper, HelperRemoval,
                         ::testing::Values(RemovalCase{"WhileItServes", true},
                                           RemovalCase{"AfterItCrashed", false}),
                         [](const ::testing::TestParamInfo<RemovalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
