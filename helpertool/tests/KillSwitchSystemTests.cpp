/*
 * Drives a running helper from outside: a test starts one with startHelper, sends it a selector
 * with JSON arguments through call, and then looks at the effect itself rather than at the answer
 * alone. The effects are read with nft and ping in the helper's network namespace, and from the
 * resolver, saved and proxy files under the instance's own paths. Most steps build on the state
 * left by the step before, so their order matters, above all around kill, stop and restart. The
 * first test needs no helper and feeds the golden scripts straight to nft.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HelperInstance.h"
#include "helpertool/tests/KillSwitchPolicies.h"
#include "testbed/RunProgram.h"

namespace {

using helpertool::testing::HelperInstance;
using helpertool::testing::readText;
using helpertool::testing::startHelper;



// Sends one echo request and waits up to two seconds for the reply. A ping that could not be run
// at all also gives false, so an expected false means something only after the same address has
// answered.
bool pings(const testbed::NetworkNamespace& from, const std::string& address) {
    const auto result = testbed::runProgram({"ip", "netns", "exec", from.name(), "ping", "-c", "1", "-W", "2", address});
    return result && result->exitStatus == 0;
}

// Every golden script is one this kernel loads: `nft -c` alone would pass a match the kernel
// refuses only when the transaction commits (a security path in an output chain).
TEST(KillSwitch, GoldenScriptsLoadIntoTheKernel) {
    // One namespace serves all the rows, which is why each row has to remove its table again at
    // the end.
    auto space = testbed::NetworkNamespace::create("e10k");
    ASSERT_TRUE(space.has_value()) << space.error();
    for (const auto& row : helpertool::testing::killSwitchPolicies()) {
        SCOPED_TRACE(row.name);
        const auto file = std::filesystem::path(TAVRIN_HELPERTOOL_GOLDEN) / (row.name + ".nft");
        const auto result = testbed::runProgram({"ip", "netns", "exec", (*space)->name(), "nft", "-f", file.string()});
        // An nft that cannot be started ends the whole test; a script it rejects is reported and
        // the loop goes on to the next row.
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->exitStatus, 0) << result->output;
        const auto listed = testbed::runProgram({"ip", "netns", "exec", (*space)->name(), "nft", "list", "tables"});
        ASSERT_TRUE(listed.has_value()) << listed.error();
        // The whole listing is compared, so a script that created a second table, or one with
        // another name, fails here too.
        EXPECT_EQ(listed->output, "table inet tavrin_killswitch\n");
        // Empties the namespace for the next row. Were the table left in place, the next listing
        // could match on this row's table even if the next script had not loaded.
        testbed::runProgram({"ip", "netns", "exec", (*space)->name(), "nft", "delete", "table", "inet", "tavrin_killswitch"});
    }
}

TEST(KillSwitch, BlocksAllButTheListedPeerUntilDisabled) {
    const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig()));
    ASSERT_TRUE(helper);
    auto peer = testbed::NetworkNamespace::create("e10p");
    ASSERT_TRUE(peer.has_value()) << peer.error();
    // Commands given to own run in the helper's namespace, where the rules will be loaded; those
    // given to peer run at the far end, which has no rules.
    const auto& own = helper->space();
    // A veth pair joins the two namespaces, with vk0 here and vk1 created directly in the peer's.
    // The link has to exist before it can take an address or be set up.
    for (const auto& step : std::vector<std::vector<std::string>>{
             {"link", "add", "vk0", "type", "veth", "peer", "name", "vk1", "netns", (*peer)->name()},
             {"address", "add", "10.77.0.1/24", "dev", "vk0"},
             {"link", "set", "vk0", "up"},
             {"link", "set", "lo", "up"}}) {
        ASSERT_TRUE(own.ip(step).has_value());
    }
    // Two addresses on the same interface: both are reached by the same link and the same /24, so
    // the list given to the kill switch is the only thing that tells them apart.
    for (const auto& step : std::vector<std::vector<std::string>>{{"address", "add", "10.77.0.2/24", "dev", "vk1"},
                                                                  {"address", "add", "10.77.0.3/24", "dev", "vk1"},
                                                                  {"link", "set", "vk1", "up"}}) {
        ASSERT_TRUE((*peer)->ip(step).has_value());
    }
    // Both answer while no rules are loaded, so a ping that fails later is the work of the table
    // and not of the link.
    ASSERT_TRUE(pings(own, "10.77.0.2"));
    ASSERT_TRUE(pings(own, "10.77.0.3"));

    const auto enabled = helper->call("enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:", R"([["10.77.0.2"],false,false])");
    ASSERT_EQ(enabled.text, "true");
    EXPECT_TRUE(pings(own, "10.77.0.2"));
    EXPECT_FALSE(pings(own, "10.77.0.3"));
    EXPECT_EQ(helper->call("isKillSwitchEnabled:", "[]").text, "true");
    EXPECT_EQ(helper->nft({"list", "tables"}), "table inet tavrin_killswitch\n");

    // A second enable replaces the table: still one, with the new list.
    ASSERT_EQ(helper->call("enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:", R"([["10.77.0.3"],false,false])").text,
              "true");
    EXPECT_EQ(helper->nft({"list", "tables"}), "table inet tavrin_killswitch\n");
    // The lists are not merged: the peer allowed by the first enable is now blocked.
    EXPECT_FALSE(pings(own, "10.77.0.2"));
    EXPECT_TRUE(pings(own, "10.77.0.3"));

    // The table outlives the helper: only a disable or removal lifts it.
    helper->kill();
    // No enable is sent after the restart, so the "true" that follows can come only from the table
    // that stayed in the kernel.
    ASSERT_TRUE(helper->restart().has_value());
    EXPECT_EQ(helper->call("isKillSwitchEnabled:", "[]").text, "true");

    EXPECT_EQ(helper->call("disableKillSwitch:", "[]").text, "true");
    // An empty listing means the table itself is gone, not just its rules.
    EXPECT_EQ(helper->nft({"list", "tables"}), "");
    EXPECT_EQ(helper->call("isKillSwitchEnabled:", "[]").text, "false");
    EXPECT_TRUE(pings(own, "10.77.0.2"));
    EXPECT_TRUE(pings(own, "10.77.0.3"));
    // Disabling with no table loaded is still a success, so a client may repeat the call.
    EXPECT_EQ(helper->call("disableKillSwitch:", "[]").text, "true");
}

// The helper asks the kernel rather than remembering what it loaded, so a change behind its back
// wins: a table someone else removed blocks nothing, and the client must hear "false" to load it
// again; remembering "true" would leave it believing in a block that is gone.
TEST(KillSwitch, AnswersWhatTheKernelHoldsWhenTheTableChangesBehindItsBack) {
    const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig()));
    ASSERT_TRUE(helper);
    // Asks the helper afresh at each use, since the point is how its answer changes between steps.
    const auto enabled = [&] { return helper->call("isKillSwitchEnabled:", "[]").text; };
    ASSERT_EQ(helper->call("enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:", R"([["203.0.113.7"],false,false])").text,
              "true");
    EXPECT_EQ(enabled(), "true");

    // Removes the table with nft directly, so the helper is told nothing.
    helper->nft({"delete", "table", "inet", "tavrin_killswitch"});
    // Must hold before the next question, or a "false" from the helper would prove nothing.
    ASSERT_EQ(helper->nft({"list", "tables"}), "");
    EXPECT_EQ(enabled(), "false");
    EXPECT_EQ(helper->call("disableKillSwitch:", "[]").text, "true");

    // A table of that name made by hand is what nft lists too: the answer follows it.
    helper->nft({"add", "table", "inet", "tavrin_killswitch"});
    // The table has no chains or rules and blocks nothing, yet the answer is "true": it goes by
    // the table's presence, not by its contents.
    EXPECT_EQ(enabled(), "true");
    EXPECT_EQ(helper->call("disableKillSwitch:", "[]").text, "true");
    EXPECT_EQ(helper->nft({"list", "tables"}), "");
    EXPECT_EQ(enabled(), "false");
}

TEST(HostileInput, KillSwitchEntriesNeverReachNft) {
    const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig()));
    ASSERT_TRUE(helper);
    // A single label of 254 letters, far over the 63 that DNS allows for one label.
    const std::string longName(254, 'a');
    // One good address followed by eight entries that must be dropped. The raw string keeps the
    // backslashes, so they are JSON escapes: the helper's parser turns them into a real NUL,
    // newline and quote inside the entries.
    const auto answer = helper->call(
        "enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:",
        R"([["203.0.113.7","1.2.3.4\u0000evil","1.2.3.4\nflush ruleset","10.0.0.0/33","1.2.3","fe80::1%eth0","tun*","a\"b",")" +
            longName + R"("],false,false])");
    // Bad entries do not fail the call; the switch is enabled with what remains of the list.
    ASSERT_EQ(answer.text, "true");
    const auto table = helper->nft({"list", "table", "inet", "tavrin_killswitch"});
    EXPECT_NE(table.find("203.0.113.7"), std::string::npos);
    for (const char* hostile : {"evil", "flush", "10.0.0.0", "1.2.0.3", "fe80::1", "tun*", "a\"b", "aaaaaaaa"}) {
        SCOPED_TRACE(hostile);
        EXPECT_EQ(table.find(hostile), std::string::npos);
    }

    // Every entry is the same valid address, so the refusal is about the size of the list and not
    // about its contents. The comma goes before each entry but the first, to keep the JSON valid.
    std::string tooMany = "[[";
    for (int index = 0; index < 4097; ++index) tooMany += std::string(index ? "," : "") + "\"203.0.113.7\"";
    tooMany += "],false,false]";
    // An oversized list gets an error for the whole call, unlike the bad entries above, which were
    // skipped one by one.
    EXPECT_EQ(helper->call("enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:", tooMany).kind, "error");
    // After the refused call the helper still answers a normal one.
    EXPECT_EQ(helper->call("disableKillSwitch:", "[]").text, "true");
}

TEST(HostileInput, DNSEntriesLeaveTheResolverFileAlone) {
    constexpr const char* kOriginal = "nameserver 192.0.2.53\n";
    // The second argument is the text the resolver file starts with.
    const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig(), kOriginal));
    ASSERT_TRUE(helper);
    // Each row is the JSON list of DNS addresses, put in as the second argument: a newline that
    // would add a nameserver line, a trailing NUL, an address with a scope, a network prefix and a
    // host name.
    for (const char* entries : {R"(["1.2.3.4\nnameserver 6.6.6.6"])", R"(["1.2.3.4\u0000"])", R"(["fe80::1%eth0"])",
                                R"(["10.0.0.0/8"])", R"(["dns.example.net"])"}) {
        SCOPED_TRACE(entries);
        EXPECT_EQ(helper->call("injectDNSForServer:dnsAddresses:withCompletion:", std::string(R"(["203.0.113.7",)") +
                                                                                    entries + "]")
                      .text,
                  "false");
        // Checked after each row, so the trace names the entry that changed the file.
        EXPECT_EQ(readText(helper->resolverFile()), kOriginal);
    }
    // Now the DNS address is good and the server is not: the first argument is checked as well,
    // and one bad argument is enough to leave the file alone.
    EXPECT_EQ(helper->call("injectDNSForServer:dnsAddresses:withCompletion:", R"(["a\"b",["198.51.100.53"]])").text,
              "false");
    EXPECT_EQ(readText(helper->resolverFile()), kOriginal);
}

TEST(DNS, FileIsRewrittenInPlaceAndRestoredAtRemovalAndAfterACrash) {
    constexpr const char* kOriginal = "# the machine's own\nsearch example.org\nnameserver 192.0.2.53\n";
    const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig(), kOriginal));
    ASSERT_TRUE(helper);
    // Taken before the first write, for the inode comparison below.
    struct stat before {};
    ASSERT_EQ(::stat(helper->resolverFile().c_str(), &before), 0);

    // Used twice: once for the crash and once for the removal, which needs DNS set again because
    // the restart has restored it.
    const auto inject = [&] {
        return helper->call("injectDNSForServer:dnsAddresses:withCompletion:",
                            R"(["203.0.113.7",["198.51.100.53","2001:DB8::53"]])");
    };
    ASSERT_EQ(inject().text, "true");
    // Only the injected servers remain, without the comment and search lines, and the IPv6 address
    // given in capitals is written in lower case.
    EXPECT_EQ(readText(helper->resolverFile()), "nameserver 198.51.100.53\nnameserver 2001:db8::53\n");
    struct stat after {};
    ASSERT_EQ(::stat(helper->resolverFile().c_str(), &after), 0);
    // The same inode shows that the text was written into the existing file; a new file renamed
    // over it would have another one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    const auto saved = helper->root() / "var/lib/tavrin-helper/resolv.conf.saved";
    struct stat savedStatus {};
    ASSERT_EQ(::stat(saved.c_str(), &savedStatus), 0);
    // The mask keeps the permission bits only: the saved copy is readable and writable by its
    // owner and by nobody else.
    EXPECT_EQ(savedStatus.st_mode & 0777, 0600u);

    // A crash, then a start that finds the saved copy.
    helper->kill();
    // Confirms that the kill gave the helper no chance to restore, so that the restore checked
    // next is the work of the new start.
    EXPECT_NE(readText(helper->resolverFile()), kOriginal);
    ASSERT_TRUE(helper->restart().has_value());
    EXPECT_EQ(readText(helper->resolverFile()), kOriginal);
    // The copy is dropped once it has been put back, so a later start cannot write it over newer
    // settings.
    EXPECT_FALSE(std::filesystem::exists(saved));

    // Removal restores too, and leaves no file of the helper.
    ASSERT_EQ(inject().text, "true");
    EXPECT_EQ(helper->call("suicide:", "[]").text, "true");
    // The answer arrives while the helper may still be running, so the files are looked at only
    // after its exit.
    EXPECT_TRUE(helper->waitForExit());
    EXPECT_EQ(readText(helper->resolverFile()), kOriginal);
    EXPECT_FALSE(std::filesystem::exists(helper->root() / "etc/tavrin-helper"));
    EXPECT_FALSE(std::filesystem::exists(helper->root() / "var/lib/tavrin-helper"));
}

TEST(DNS, SigtermRestoresTheResolverAndKeepsTheKillSwitch) {
    constexpr const char* kOriginal = "nameserver 192.0.2.53\n";
    const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig(), kOriginal));
    ASSERT_TRUE(helper);
    ASSERT_EQ(helper->call("injectDNSForServer:dnsAddresses:withCompletion:", R"(["203.0.113.7",["198.51.100.53"]])").text,
              "true");
    ASSERT_EQ(helper->call("enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:", R"([["203.0.113.7"],false,false])").text,
              "true");
    // An orderly stop, unlike kill, lets the helper put the resolver file back. The firewall table
    // is left on purpose of the call sequence: no disable was sent.
    EXPECT_TRUE(helper->stop());
    EXPECT_EQ(readText(helper->resolverFile()), kOriginal);
    EXPECT_EQ(helper->nft({"list", "tables"}), "table inet tavrin_killswitch\n");
    // Removal lifts it.
    ASSERT_TRUE(helper->restart().has_value());
    // Needs the restarted helper, since a stopped one could not take the call.
    EXPECT_EQ(helper->call("suicide:", "[]").text, "true");
    EXPECT_TRUE(helper->waitForExit());
    EXPECT_EQ(helper->nft({"list", "tables"}), "");
}

TEST(Proxy, RecordBackendWritesItsFile) {
    const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig()));
    ASSERT_TRUE(helper);
    const auto file = helper->root() / "run/tavrin-helper/private/proxy.json";
    // The kind shows only that the call was answered; whether it did anything is read from the
    // file.
    EXPECT_EQ(helper->call("enableSystemProxyOnPort:", "[1080]").kind, "reply");
    EXPECT_EQ(readText(file), R"({"enabled":true,"port":1080})");
    EXPECT_EQ(helper->call("disableSystemProxy", "[]").kind, "reply");
    EXPECT_EQ(readText(file), R"({"enabled":false,"port":null})");
    EXPECT_EQ(helper->call("enableSystemProxyOnPort:", "[0]").kind, "reply");  // refused by a log line
    // Port 0 leaves the file as the disable wrote it, with no trace of the refused port.
    EXPECT_EQ(readText(file), R"({"enabled":false,"port":null})");
}

}  // namespace
