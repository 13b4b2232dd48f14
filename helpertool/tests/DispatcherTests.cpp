/*
 * Drives the helper's dispatcher in process, one selector at a time, and checks its answers, the
 * events it sends and the order of its side effects. The tunnels' fake, the script in place of nft
 * and the removal hooks append to one calls file, so a single list shows the order across them.
 * The script also keeps the last rule set it was given and a file that stands for the kernel's
 * table. The tests of removal order delete the calls file after their setup, so that just the
 * removal's own steps are compared.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "FakeTunnelController.h"
#include "HelperInstance.h"
#include "RecordingEvents.h"
#include "helpertool/Dispatcher.h"

namespace {

using helpertool::testing::readText;
using Json = nlohmann::ordered_json;
using platform::XPCMessage;


// The dispatcher over a fake tunnel controller, an nft that records what it is given (its table
// a file, which the kill switch's question about the kernel reads here), the record proxy and a
// resolver file of the test's own.
class DispatcherTest : public ::testing::Test {
protected:
    // The members are already built when this runs, so the nft entry reaches config_ after tools_
    // was made from it.
    void SetUp() override {
        std::ofstream(paths_.resolverFile) << "nameserver 192.0.2.53\n";
        // `nft -f -` keeps its script and makes the table; `nft delete` removes it.
        const auto nft = folder_.path() / "nft";
        // Every run first appends its arguments to the calls file, so a deletion shows up as "nft
        // delete table inet tavrin_killswitch". With -f, cat overwrites the script file, which
        // therefore holds only the latest rule set. Other subcommands do nothing more, and the
        // exit status is 0 in each case.
        std::ofstream(nft) << "#!/bin/sh\n"
                              "echo \"nft $*\" >> " << calls_.string() << "\n"
                              "case \"$1\" in\n"
                              "-f) cat > " << (folder_.path() / "script").string() << "; touch " << table_.string() << " ;;\n"
                              "delete) rm -f " << table_.string() << " ;;\n"
                              "esac\nexit 0\n";
        ::chmod(nft.c_str(), 0755);
        config_.programs.emplace("nft", nft);
    }

    // The file is opened and closed for each line, so the text is on disk before the nft script
    // appends its own, and the order of lines is the order of events.
    void record(const std::string& line) { std::ofstream(calls_, std::ios::app) << line << "\n"; }

    // A file that does not exist gives an empty list, which is how a test sees that nothing was
    // called.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream file(calls_);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    // Sends the selector as a peer with uid 1000. value() throws when the dispatcher gives no
    // answer, so such a test fails here and not in a later comparison.
    XPCMessage call(const std::string& selector, Json arguments) {
        return dispatcher_.handle({.pid = 1, .uid = 1000, .gid = 1000}, XPCMessage::call(7, selector, std::move(arguments)))
            .answer.value();
    }

    // Members are built in the order written and destroyed in reverse: the folder comes first
    // because the paths below derive from it, and it goes last, after everything that uses files
    // in it.
    helpertool::testing::TrustedFolder folder_;
    std::filesystem::path calls_ = folder_.path() / "calls";
    std::filesystem::path table_ = folder_.path() / "table";
    // Set before anything below copies a path from it.
    helpertool::Paths paths_ = [this] {
        helpertool::Paths paths;
        paths.root = folder_.path() / "root";
        paths.resolverFile = folder_.path() / "resolv.conf";
        return paths;
    }();
    helpertool::HelperConfig config_;
    helpertool::Tools tools_{config_};
    helpertool::testing::RecordingEvents events_;
    helpertool::KillSwitch killSwitch_{tools_, events_,
                                       [this]() -> std::expected<bool, platform::Error> { return std::filesystem::exists(table_); }};
    helpertool::Resolver resolver_{paths_, tools_, events_, nullptr};
    std::unique_ptr<helpertool::ProxyBackend> proxy_ = helpertool::makeRecordProxy(paths_, events_);
    helpertool::TokenStore tokens_;
    helpertool::testing::FakeTunnelController tunnels_{[this](const std::string& line) { record(line); }};
    // The removeInstallation hook reads this when it is called, so a test can change it after the
    // context was built.
    bool removable_ = true;
    // Tests replace hooks such as ikev2Packets and stopServices after dispatcher_ was built from
    // this object, and rely on the dispatcher seeing the change. Hooks left null stand for a
    // helper without that part.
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
                                       .removeInstallation =
                                           [this] {
                                               record("remove files");
                                               return removable_;
                                           },
                                       .exitAfterRemoval = nullptr};
    helpertool::Dispatcher dispatcher_{context_};
};

TEST_F(DispatcherTest, UndecodableWireguardPayloadIsRefusedAsATunnelEnd) {
    const auto answer = call("startWireguardTunnelWith:toolPath:",
                             Json::array({Json{{"$class", "MLWireguardConfiguration"}, {"privateKey", "a"}}, "/usr/bin/wg"}));
    EXPECT_EQ(answer.kind, XPCMessage::Kind::error);
    // The whole list is compared, so order counts: the fatal error first, then status 0. An extra
    // event would fail the test too.
    EXPECT_EQ(events_.sent, (std::vector<std::string>{
                                R"(handleWireguardError:isFatal: ["configuration without address",true])",
                                "handleWireguardStatus: [0]"}));
    EXPECT_TRUE(calls().empty());  // the tunnels never saw it
}

TEST_F(DispatcherTest, TunnelCommandsReachTheController) {
    const auto answer = call("startWireguardTunnelWith:toolPath:",
                             Json::array({Json{{"$class", "MLWireguardConfiguration"}, {"privateKey", "a"},
                                               {"address", "10.64.0.2/32"}},
                                          "/usr/bin/wireguard-go"}));
    EXPECT_EQ(answer.kind, XPCMessage::Kind::reply);
    // Both values differ from the fake's defaults, 0 and "disconnected", so the answers below can
    // only come from the controller.
    tunnels_.wireguardStateNumber = 2;
    tunnels_.openVPNStateName = "connecting";
    EXPECT_EQ(call("obtainWireguardState:", Json::array()).value, 2);
    EXPECT_EQ(call("obtainOpenVPNState:", Json::array()).value, "connecting");
    call("startOpenVPNTunnelWith:password:config:", Json::array({"user", "secret", "client"}));
    call("stopOpenVPNTunnel", Json::array());
    // The two state questions leave no line because the fake does not record them. Of the OpenVPN
    // arguments it writes down the user name alone, so the password and configuration are not
    // checked here.
    EXPECT_EQ(calls(), (std::vector<std::string>{"startWireguard 10.64.0.2/32 /usr/bin/wireguard-go", "startOpenVPN user",
                                                 "stopOpenVPN"}));
}

TEST_F(DispatcherTest, KillSwitchLetsTheControllersTunnelsThrough) {
    // The array fills the first three labels of the selector: the addresses, then IKEv2 off and
    // LAN off. The completion label takes no argument, since the answer itself plays that part.
    EXPECT_EQ(call("enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:", Json::array({Json::array({"203.0.113.7"}), false, false}))
                  .value,
              true);
    const auto script = readText(folder_.path() / "script");
    // These names come from the fake's interfaceNames(), so finding both shows that the rules are
    // built from the controller's list.
    EXPECT_NE(script.find("oifname { \"tavwg9\", \"tavtun9\" } accept"), std::string::npos);
    EXPECT_NE(script.find("elements = { 203.0.113.7 }"), std::string::npos);
    // True because the script made the table file when it received the rules; the kill switch's
    // question looks for that file.
    EXPECT_EQ(call("isKillSwitchEnabled:", Json::array()).value, true);
}

// IKEv2's rules follow what the service says of its IPsec back-end; a device name that is no
// interface name reaches nft as nothing.
TEST_F(DispatcherTest, KillSwitchForIKEv2FollowsTheServicesIPsecBackend) {
    // Each row pairs one answer of the service, or an empty function for no service, with texts
    // the rule set must and must not contain. The last row's name holds a quote that would close
    // the string in the nft script and turn the rest into rule text, so no interface rule may
    // appear for it.
    const struct {
        const char* name;
        std::function<helpertool::IKEv2Packets()> packets;
        std::vector<std::string> present;
        // The fragment `ifname "ipsec` matches both iifname and oifname, so one entry rules out a
        // device rule in either direction.
        std::vector<std::string> absent;
    } rows[] = {
        {"no service: the kernel's ESP",
         nullptr,
         {"rt ipsec exists accept", "meta secpath exists accept"},
         {"ifname \"ipsec"}},
        {"userspace ESP with its device",
         [] { return helpertool::IKEv2Packets{.kernelIPsec = false, .userspaceDevice = "ipsec1"}; },
         {"oifname \"ipsec1\" accept", "iifname \"ipsec1\" accept"},
         {"secpath", "rt ipsec"}},
        {"userspace ESP before charon made its device",
         [] { return helpertool::IKEv2Packets{.kernelIPsec = false, .userspaceDevice = std::nullopt}; },
         {},
         {"ifname \"ipsec", "secpath", "rt ipsec"}},
        {"a device name that is no interface name",
         [] { return helpertool::IKEv2Packets{.kernelIPsec = false, .userspaceDevice = "ipsec0\" accept"}; },
         {},
         {"ifname \"ipsec", "secpath", "rt ipsec"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the call, because the rules are made from what this function says while the
        // kill switch is being enabled.
        context_.ikev2Packets = row.packets;
        // An assertion that ends the test: if enabling failed, the script file would still hold
        // the previous row's rules and the checks below would judge those.
        ASSERT_EQ(call("enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:",
                       Json::array({Json::array({"203.0.113.7"}), true, false}))
                      .value,
                  true);
        const auto script = readText(folder_.path() / "script");
        for (const auto& text : row.present)
            EXPECT_NE(script.find(text), std::string::npos) << text << "\n" << script;
        for (const auto& text : row.absent)
            EXPECT_EQ(script.find(text), std::string::npos) << text << "\n" << script;
    }
}

TEST_F(DispatcherTest, RemovalLiftsTheBlockAndRestoresBeforeTheFilesGo) {
    // The block, the DNS change and the proxy are all put in place first, so that the removal has
    // each of them to undo.
    call("enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:", Json::array({Json::array({"203.0.113.7"}), false, false}));
    call("injectDNSForServer:dnsAddresses:withCompletion:", Json::array({"203.0.113.7", Json::array({"198.51.100.53"})}));
    call("enableSystemProxyOnPort:", Json::array({1080}));
    // Drops the lines written by the setup, such as the loading of the rules, so the list below
    // holds the removal's steps alone.
    std::filesystem::remove(calls_);
    EXPECT_EQ(call("suicide:", Json::array()).value, true);
    // The tunnels stop while the block is still in force, and the files go last, after the nft
    // deletion has run.
    EXPECT_EQ(calls(), (std::vector<std::string>{"stopAll", "nft delete table inet tavrin_killswitch", "remove files"}));
    EXPECT_EQ(readText(paths_.resolverFile), "nameserver 192.0.2.53\n");
    // The record proxy keeps its state as JSON; after the removal the port 1080 set above has
    // become null.
    EXPECT_EQ(readText(paths_.privateFolder() / "proxy.json"), R"({"enabled":false,"port":null})");
}

TEST_F(DispatcherTest, RemovalEndsTheIKEv2ServiceAfterTheTunnelsAndBeforeTheBlockIsLifted) {
    // The hook is null in the fixture, so the other removal tests show no such line in their
    // order.
    context_.stopServices = [this] { record("stopServices"); };
    call("enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:", Json::array({Json::array({"203.0.113.7"}), true, false}));
    std::filesystem::remove(calls_);
    EXPECT_EQ(call("suicide:", Json::array()).value, true);
    // The block outlasts both the tunnels and the service, so it still holds while they shut down.
    EXPECT_EQ(calls(), (std::vector<std::string>{"stopAll", "stopServices", "nft delete table inet tavrin_killswitch",
                                                 "remove files"}));
}

TEST_F(DispatcherTest, RemovalThatLeavesFilesAnswersFalse) {
    // The hook hands this back as its result, and the answer to the caller has to carry it on
    // instead of reporting success.
    removable_ = false;
    EXPECT_EQ(call("suicide:", Json::array()).value, false);
}

TEST_F(DispatcherTest, TokensAreThePeersOwn) {
    const auto token = call("getAuthorizationRight:", Json::array()).value.get<std::string>();
    // A second peer, with another pid, uid and gid, presents the token that was given to uid 1000.
    // The refusal comes as the value false.
    const auto other = dispatcher_.handle({.pid = 2, .uid = 1001, .gid = 1001},
                                          XPCMessage::call(8, "installFromBundleWithToken:completion:", Json::array({token})));
    EXPECT_EQ(other.answer->value, false);
    EXPECT_EQ(call("getVersion:", Json::array()).value, "17");
}

}  // namespace
