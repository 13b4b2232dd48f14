/*
 * Tests how the resolver settings are changed for a tunnel and put back at its end, both when
 * resolv.conf is a plain file and when systemd-resolved is in charge. The fixture gives Resolver a
 * resolv.conf in a temporary folder and a shell script in place of resolvectl, which logs its
 * calls and keeps the values of each link in files. Tests apply servers directly or inject them
 * through the dispatcher, end the tunnel with restore or restoreAny, and compare the file, the
 * link's values and the log. The later part is a table of step sequences run by a single test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "FakeTunnelController.h"
#include "HelperInstance.h"
#include "RecordingEvents.h"
#include "helpertool/Dispatcher.h"
#include "helpertool/Resolver.h"

namespace {

using helpertool::IPAddress;
using helpertool::Resolver;
using helpertool::ResolverOwner;
using helpertool::testing::readText;
using Json = nlohmann::ordered_json;

// The text must be a valid address: the result is dereferenced without a check.
IPAddress address(const std::string& text) { return *helpertool::parseIPAddress(text); }

constexpr const char* kOwnLinkDNS = "192.0.2.53 192.0.2.54";
// A leading "~" marks a domain used only for routing queries, not for completing names.
constexpr const char* kOwnLinkDomains = "example.org ~corp.example.org";

// A resolver (and the dispatcher that injects DNS for a server) over a resolv.conf of the test's
// own and a resolvectl that records its arguments and keeps each link's values in files, as
// resolved would.
class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(links_);
        const auto tool = folder_.path() / "resolvectl";
        const std::string links = links_.string();
        // clang-format off
        std::ofstream(tool) << "#!/bin/sh\n"
            "echo \"$@\" >> " + calls_.string() + "\n"
            "cmd=$1; link=$2; shift 2; state=" + links + "/$cmd.$link\n"
            "if [ \"$cmd\" = revert ]; then rm -f " + links + "/*.$link; exit 0; fi\n"
            "if [ $# -eq 0 ]; then\n"
            "    printf 'Link 2 (%s):' \"$link\"; [ -s \"$state\" ] && printf ' %s' \"$(cat \"$state\")\"; echo; exit 0\n"
            "fi\n"
            "if [ \"$1\" = '' ]; then : > \"$state\"; else echo \"$*\" > \"$state\"; fi\n";
        // clang-format on
        ::chmod(tool.c_str(), 0755);
        config_.programs.emplace("resolvectl", tool);
        // Written straight to the files, so these starting values do not appear among the recorded
        // calls.
        setLink("dns", kOwnLinkDNS);
        setLink("domain", kOwnLinkDomains);
        setLink("default-route", "no");
    }

    // Gives an empty list when the script has never run, since the calls file does not exist until
    // then.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream file(calls_);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    // Changes eth0 without going through the script, as another program would: the resolver hears
    // nothing of it and calls() does not show it.
    void setLink(const std::string& what, const std::string& value) {
        std::ofstream(links_ / (what + ".eth0")) << value << "\n";
    }
    // eth0's servers, routing domains and default-route flag, as "dns|domains|default-route".
    std::string link() const {
        std::string text;
        for (const char* what : {"dns", "domain", "default-route"}) {
            std::string value = readText(links_ / (std::string(what) + ".eth0"));
            if (!value.empty() && value.back() == '\n') value.pop_back();
            text += (text.empty() ? "" : "|") + value;
        }
        return text;
    }

    // Turns resolv.conf into a link to a stub file, as on a machine run by systemd-resolved. The
    // old file has to go first, because a symlink cannot be created over an existing name;
    // removing one that is not there does no harm.
    void useResolved() {
        std::filesystem::create_directories(folder_.path() / "run/systemd/resolve");
        std::ofstream(folder_.path() / "run/systemd/resolve/stub-resolv.conf") << "nameserver 127.0.0.53\n";
        std::filesystem::remove(paths_.resolverFile);
        std::filesystem::create_symlink(folder_.path() / "run/systemd/resolve/stub-resolv.conf",
                                        paths_.resolverFile);
    }

    // What the client's IKEv2 back-end sends once its tunnel is up, as `uid`.
    bool inject(uid_t uid, const std::string& server, const std::vector<std::string>& servers) {
        // Goes through the dispatcher rather than to the resolver, so the setting belongs to the
        // uid of the caller and a later restore for that uid must find it.
        const auto answer = dispatcher_.handle(
            {.pid = 1, .uid = uid, .gid = uid},
            platform::XPCMessage::call(
                7, "injectDNSForServer:dnsAddresses:withCompletion:", Json::array({server, Json(servers)})));
        // A missing answer counts as a failure, like an answer other than true.
        return answer.answer && answer.answer->value == true;
    }

    // Looks for the text anywhere in a recorded line, which is the selector followed by its
    // arguments as JSON.
    bool logged(const std::string& text) const {
        return std::ranges::any_of(
            events_.sent, [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // Members are built in the order they stand here and many take earlier ones in their
    // initialisers, so the folder must stay first and the dispatcher last.
    helpertool::testing::TrustedFolder folder_;
    std::filesystem::path calls_ = folder_.path() / "calls";
    std::filesystem::path links_ = folder_.path() / "links";
    helpertool::Paths paths_ = [this] {
        helpertool::Paths paths;
        paths.root = folder_.path() / "root";
        paths.resolverFile = folder_.path() / "resolv.conf";
        return paths;
    }();
    helpertool::HelperConfig config_;
    helpertool::Tools tools_{config_};
    helpertool::testing::RecordingEvents events_;
    // The route lookup names eth0 for any address, so a setting with a route target and no link of
    // the helper's lands on eth0.
    Resolver resolver_{paths_, tools_, events_, [](const IPAddress&) { return std::optional<std::string>("eth0"); }};
    helpertool::KillSwitch killSwitch_{tools_, events_};
    std::unique_ptr<helpertool::ProxyBackend> proxy_ = helpertool::makeRecordProxy(paths_, events_);
    helpertool::TokenStore tokens_;
    helpertool::testing::FakeTunnelController tunnels_{[](const std::string&) {}};
    // The hooks can stay null because the DNS injection is the only call these tests send through
    // the dispatcher.
    helpertool::HelperContext context_{.paths = paths_,
                                       .config = config_,
                                       .events = events_,
                                       .killSwitch = killSwitch_,
                                       .resolver = resolver_,
                                       .proxy = *proxy_,
                                       .tokens = tokens_,
                                       .tunnels = tunnels_,
                                       .version = "17",
                                       .installFromBundle = nullptr,
                                       .restartAfterInstall = nullptr,
                                       .stopServices = nullptr,
                                       .ikev2Packets = nullptr,
                                       .removeInstallation = nullptr,
                                       .exitAfterRemoval = nullptr};
    helpertool::Dispatcher dispatcher_{context_};
};

TEST_F(ResolverTest, ResolvedOnTheHelpersLinkIsRevertedAtTheTunnelsEnd) {
    std::ofstream(paths_.resolverFile) << "nameserver 127.0.0.53\noptions edns0 trust-ad\n";
    // The link is the helper's own, so its old values are not read first and a single revert ends
    // the setting. The domain "~." sends the queries for all names to this link.
    ASSERT_TRUE(resolver_.apply({.owner = ResolverOwner::wireguard(),
                                 .servers = {address("10.64.0.1"), address("2001:db8::1")},
                                 .helperLink = "tavwg0",
                                 .routeTarget = std::nullopt}));
    resolver_.restore(ResolverOwner::openVPN());  // another tunnel's end changes nothing
    resolver_.restore(ResolverOwner::wireguard());
    EXPECT_EQ(calls(), (std::vector<std::string>{"dns tavwg0 10.64.0.1 2001:db8::1", "domain tavwg0 ~.",
                                                 "default-route tavwg0 yes", "revert tavwg0"}));
}

TEST_F(ResolverTest, ResolvedOnAnotherLinkGetsItsOwnValuesBack) {
    useResolved();
    ASSERT_TRUE(resolver_.apply({.owner = ResolverOwner::systemVPN(1000),
                                 .servers = {address("198.51.100.53")},
                                 .helperLink = std::nullopt,
                                 .routeTarget = address("203.0.113.7")}));
    // Names no owner: whatever setting is recorded is undone.
    resolver_.restoreAny();
    // The restore first checks that the link still has what the helper set.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{
                  "dns eth0", "domain eth0", "default-route eth0", "dns eth0 198.51.100.53", "domain eth0 ~.",
                  "default-route eth0 yes", "dns eth0", "dns eth0 192.0.2.53 192.0.2.54",
                  "domain eth0 example.org ~corp.example.org", "default-route eth0 no"}));
}

TEST_F(ResolverTest, FileKeepsTheFirstSavedCopyAcrossTunnelsAndRestoresItWhole) {
    const std::string original = "# ours\nnameserver 192.0.2.53\n\nsearch example.org\n";
    std::ofstream(paths_.resolverFile) << original;
    // A link is given here too, but nothing in the file points to resolved, so the servers go into
    // the file.
    ASSERT_TRUE(resolver_.apply({.owner = ResolverOwner::wireguard(),
                                 .servers = {address("10.64.0.1")},
                                 .helperLink = "tavwg0",
                                 .routeTarget = std::nullopt}));
    ASSERT_TRUE(resolver_.apply({.owner = ResolverOwner::openVPN(),
                                 .servers = {address("10.8.0.1")},
                                 .helperLink = "tavtun0",
                                 .routeTarget = std::nullopt}));
    EXPECT_EQ(readText(paths_.resolverFile), "nameserver 10.8.0.1\n");
    resolver_.restore(ResolverOwner::wireguard());  // replaced: no longer its setting
    EXPECT_EQ(readText(paths_.resolverFile), "nameserver 10.8.0.1\n");
    // The second tunnel now owns the setting, and its end brings back the text from before the
    // first, with its comment and blank line.
    resolver_.restore(ResolverOwner::openVPN());
    EXPECT_EQ(readText(paths_.resolverFile), original);
    // The script was not run once: the file way of working leaves resolvectl alone.
    EXPECT_TRUE(calls().empty());
    // A tunnel without servers is refused.
    EXPECT_FALSE(resolver_.apply({.owner = ResolverOwner::wireguard(),
                                  .servers = {},
                                  .helperLink = std::nullopt,
                                  .routeTarget = std::nullopt}));
}

// One step of a restore case, as the helper's parts take it.
struct Step {
    enum class Kind {
        apply,           // a tunnel sets servers (the IKEv2 service: on the link that routes to them)
        inject,          // the client injects servers for its IKEv2 server, as `owner`'s uid
        restore,         // `owner`'s tunnel ends
        restoreAny,      // the helper starts, exits or is removed
        replaceFile,     // someone else writes resolv.conf: a roaming network's DHCP, a boot
        setLinkServers,  // someone else sets eth0's servers
        earlierRecord,   // what an earlier version left: its record (values[0]), the file (values[1])
    };
    Kind kind;
    // Read by the apply, inject and restore steps alone; the others leave it unused.
    ResolverOwner owner = ResolverOwner::wireguard();
    // Addresses for apply and inject, file text for replaceFile, a server list for setLinkServers;
    // empty for the two restores.
    std::vector<std::string> values = {};
};

// One row of the table: how the machine starts, the steps in order, and what must be found at the
// end.
struct RestoreCase {
    const char* name;
    bool resolved;            // resolv.conf is resolved's stub; else the file itself
    // Replaces the servers that the fixture gives eth0, and is also what is expected back when
    // linkAfter is empty.
    std::string linkServers;  // eth0's own servers
    std::vector<Step> steps;
    std::string fileAfter;  // empty: the machine's own file
    std::string linkAfter;  // empty: eth0's own values
    const char* logged;     // a line the helper logs, or none
    bool settled;           // nothing is left recorded: no later restore could act again
};

// Makes a failed case print its name; googletest would otherwise dump the bytes of the row.
void PrintTo(const RestoreCase& row, std::ostream* out) { *out << row.name; }

// The comment, the search line and the scoped address would be lost if the file were rebuilt from
// parsed servers, so this text comes back only from a whole copy.
constexpr const char* kOriginal =
    "# the machine's own\nsearch example.org\nnameserver 192.0.2.53\nnameserver fe80::1%eth0\n";
constexpr const char* kRoaming = "# another network's\nnameserver 192.0.2.99\n";
// Stands above the table because objects in one file are initialised in order, and the rows copy
// it.
const ResolverOwner kIKEv2 = ResolverOwner::systemVPN(1000);
using K = Step::Kind;

// The rows turn on whether the current setting is still the helper's. In the third, the first
// apply saves the original, the roaming text then replaces the file, and the second apply finds a
// file the helper did not write: it saves the roaming text, which is what the end brings back. Two
// applies in a row for one owner must not do the same with the helper's own servers: eth0 returns
// to its first values, not to 10.9.0.1.
const RestoreCase kRestoreCases[] = {
    {"FileUnchanged",
     false,
     kOwnLinkDNS,
     {{K::apply, ResolverOwner::wireguard(), {"10.64.0.1"}}, {K::restore, ResolverOwner::wireguard()}},
     "",
     "",
     nullptr,
     true},
    {"FileReplacedKeepsTheNewerFile",
     false,
     kOwnLinkDNS,
     {{K::apply, ResolverOwner::wireguard(), {"10.64.0.1"}},
      {K::replaceFile, {}, {kRoaming}},
      {K::restore, ResolverOwner::wireguard()}},
     kRoaming,
     "",
     "the newer file stays",
     true},
    {"FileReplacedThenAnotherTunnelSavesTheNewerFile",
     false,
     kOwnLinkDNS,
     {{K::apply, ResolverOwner::wireguard(), {"10.64.0.1"}},
      {K::replaceFile, {}, {kRoaming}},
      {K::apply, ResolverOwner::openVPN(), {"10.8.0.1"}},
      {K::restore, ResolverOwner::openVPN()}},
     kRoaming,
     "",
     "the newer file is saved instead",
     true},
    {"EarlierVersionsRecordWithItsFileIsRestored",
     false,
     kOwnLinkDNS,
     {{K::earlierRecord, {}, {R"({"tunnel":"tavrin-1000","backend":"file"})", "nameserver 10.9.0.1\n"}},
      {K::restore, kIKEv2}},
     "",
     "",
     nullptr,
     true},
    {"EarlierVersionsServerKeyedRecordAfterAPowerLossKeepsTheBootsFile",
     false,
     kOwnLinkDNS,
     {{K::earlierRecord, {}, {R"({"tunnel":"203.0.113.7","backend":"file"})", kRoaming}},
      {K::restoreAny}},
     kRoaming,
     "",
     "the newer file stays",
     true},
    {"ResolvedLink",
     true,
     kOwnLinkDNS,
     {{K::apply, kIKEv2, {"10.9.0.1"}}, {K::restore, kIKEv2}},
     "",
     "",
     nullptr,
     true},
    {"ResolvedLinkSetBySomeoneElseSinceKeepsTheirServers",
     true,
     kOwnLinkDNS,
     {{K::apply, kIKEv2, {"10.9.0.1"}}, {K::setLinkServers, {}, {"192.0.2.99"}}, {K::restore, kIKEv2}},
     "",
     "192.0.2.99|~.|yes",
     "changed since the helper set them",
     true},
    {"LinkLocalServerOfTheLinkComesBack",
     true,
     "fe80::1%eth0 192.0.2.53",
     {{K::apply, kIKEv2, {"10.9.0.1"}}, {K::restore, kIKEv2}},
     "",
     "",
     nullptr,
     true},
    {"SecondApplyOfTheSameTunnelKeepsTheLinksOwnServers",
     true,
     kOwnLinkDNS,
     {{K::apply, kIKEv2, {"10.9.0.1"}}, {K::apply, kIKEv2, {"198.51.100.53"}}, {K::restore, kIKEv2}},
     "",
     "",
     nullptr,
     true},
    {"InjectionForAServerIsRestoredWithItsTunnel",
     false,
     kOwnLinkDNS,
     {{K::inject, kIKEv2, {"198.51.100.53"}}, {K::restore, kIKEv2}},
     "",
     "",
     nullptr,
     true},
    {"InjectionLeavesTheIKEv2ServicesRecordToItsEnd",
     false,
     kOwnLinkDNS,
     {{K::apply, kIKEv2, {"10.9.0.1"}}, {K::inject, kIKEv2, {"198.51.100.53"}}, {K::restore, kIKEv2}},
     "",
     "",
     nullptr,
     true},
    {"InjectionOnResolvedIsRestoredWithItsTunnel",
     true,
     kOwnLinkDNS,
     {{K::apply, kIKEv2, {"10.9.0.1"}}, {K::inject, kIKEv2, {"198.51.100.53"}}, {K::restore, kIKEv2}},
     "",
     "",
     nullptr,
     true},
    {"AnotherUidsTunnelEndLeavesTheInjection",
     false,
     kOwnLinkDNS,
     {{K::inject, kIKEv2, {"198.51.100.53"}}, {K::restore, ResolverOwner::systemVPN(1001)}},
     "nameserver 198.51.100.53\n",
     "",
     nullptr,
     false},
};

// Adds only the parameter to the existing fixture. TestWithParam would not do, as it brings in a
// second Test base class.
class ResolverRestoreTest : public ResolverTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(ResolverRestoreTest, PutsBackOnlyWhatTheHelperSet) {
    const auto& row = GetParam();
    // For a resolved row this file is removed again by the next line, which puts the symlink in
    // its place.
    std::ofstream(paths_.resolverFile) << kOriginal;
    if (row.resolved) useResolved();
    setLink("dns", row.linkServers);
    for (const auto& step : row.steps) {
        // Values that are not addresses, such as file texts and JSON records, are skipped, so for
        // those steps the list stays empty.
        std::vector<IPAddress> servers;
        for (const auto& value : step.values) {
            if (const auto parsed = helpertool::parseIPAddress(value)) servers.push_back(*parsed);
        }
        switch (step.kind) {
            case K::apply:
                // An apply step needs at least one valid address, since front() is taken without a
                // check. With no link given, the first server serves as the route target and leads
                // to eth0.
                ASSERT_TRUE(resolver_.apply({.owner = step.owner,
                                             .servers = servers,
                                             .helperLink = std::nullopt,
                                             .routeTarget = servers.front()}));
                break;
            case K::inject:
                // The strings go in unparsed, as a client would send them, with the uid of the
                // step's owner as the caller.
                ASSERT_TRUE(inject(step.owner.uid, "203.0.113.7", step.values));
                break;
            case K::restore:
                resolver_.restore(step.owner);
                break;
            case K::restoreAny:
                resolver_.restoreAny();
                break;
            case K::replaceFile:
                std::ofstream(paths_.resolverFile) << step.values[0];
                break;
            case K::setLinkServers:
                setLink("dns", step.values[0]);
                break;
            case K::earlierRecord:
                // The helper has not stored anything yet in these rows, so the folder may not
                // exist.
                std::filesystem::create_directories(paths_.stateFolder());
                std::ofstream(paths_.stateFolder() / "resolver.json") << step.values[0];
                // The saved copy is the machine's own text in each such row, so the end result
                // tells whether it was put back (kOriginal) or the current file was kept
                // (kRoaming).
                std::ofstream(paths_.stateFolder() / "resolv.conf.saved") << kOriginal;
                std::ofstream(paths_.resolverFile) << step.values[1];
                break;
        }
    }
    // With resolved in charge the file must still read as the stub does: only the link's values
    // may have changed.
    EXPECT_EQ(readText(paths_.resolverFile), row.resolved            ? "nameserver 127.0.0.53\n"
                                             : row.fileAfter.empty() ? kOriginal
                                                                     : row.fileAfter);
    EXPECT_EQ(link(),
              row.linkAfter.empty() ? row.linkServers + "|" + kOwnLinkDomains + "|no" : row.linkAfter);
    if (row.logged != nullptr) {
        // A failure prints all recorded lines, to show what was logged instead.
        EXPECT_TRUE(logged(row.logged)) << testing::PrintToString(events_.sent);
    }
    // Whatever was decided, nothing is left to restore a second time over the machine's settings.
    if (row.settled) {
        // Both must go together: the record says that there is something to undo, and the saved
        // copy is what would be written back.
        EXPECT_FALSE(std::filesystem::exists(paths_.stateFolder() / "resolver.json"));
        EXPECT_FALSE(std::filesystem::exists(paths_.stateFolder() / "resolv.conf.saved"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolverRestoreTest, ::testing::ValuesIn(kRestoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
