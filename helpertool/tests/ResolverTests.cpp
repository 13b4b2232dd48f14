#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "HelperInstance.h"
#include "RecordingEvents.h"
#include "helpertool/Resolver.h"

namespace {

using helpertool::IPAddress;
using helpertool::Resolver;
using helpertool::testing::readText;


IPAddress address(const std::string& text) { return *helpertool::parseIPAddress(text); }

class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A resolvectl that records its arguments and answers the queries of one link, eth0.
        const auto tool = folder_.path() / "resolvectl";
        std::ofstream(tool) << "#!/bin/sh\n"
                               "echo \"$@\" >> " << calls_.string() << "\n"
                               "case \"$*\" in\n"
                               "'dns eth0') echo 'Link 2 (eth0): 192.0.2.53 192.0.2.54' ;;\n"
                               "'domain eth0') echo 'Link 2 (eth0): example.org ~corp.example.org' ;;\n"
                               "'default-route eth0') echo 'Link 2 (eth0): no' ;;\n"
                               "esac\n";
        ::chmod(tool.c_str(), 0755);
        config_.programs.emplace("resolvectl", tool);
    }

    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream file(calls_);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    helpertool::testing::TrustedFolder folder_;
    std::filesystem::path calls_ = folder_.path() / "calls";
    helpertool::Paths paths_ = [this] {
        helpertool::Paths paths;
        paths.root = folder_.path() / "root";
        paths.resolverFile = folder_.path() / "resolv.conf";
        return paths;
    }();
    helpertool::HelperConfig config_;
    helpertool::Tools tools_{config_};
    helpertool::testing::RecordingEvents events_;
    Resolver resolver_{paths_, tools_, events_, [](const IPAddress&) { return std::optional<std::string>("eth0"); }};
};

TEST_F(ResolverTest, ResolvedOnTheHelpersLinkIsRevertedAtTheTunnelsEnd) {
    std::ofstream(paths_.resolverFile) << "nameserver 127.0.0.53\noptions edns0 trust-ad\n";
    ASSERT_TRUE(resolver_.apply({.tunnel = "wireguard", .servers = {address("10.64.0.1"), address("2001:db8::1")},
                                 .helperLink = "tavwg0", .routeTarget = std::nullopt}));
    resolver_.restore("openvpn");  // another tunnel's end changes nothing
    resolver_.restore("wireguard");
    EXPECT_EQ(calls(), (std::vector<std::string>{"dns tavwg0 10.64.0.1 2001:db8::1", "domain tavwg0 ~.",
                                                 "default-route tavwg0 yes", "revert tavwg0"}));
}

TEST_F(ResolverTest, ResolvedOnAnotherLinkGetsItsOwnValuesBack) {
    std::filesystem::create_directories(folder_.path() / "run/systemd/resolve");
    std::ofstream(folder_.path() / "run/systemd/resolve/stub-resolv.conf") << "nameserver 127.0.0.53\n";
    std::filesystem::create_symlink(folder_.path() / "run/systemd/resolve/stub-resolv.conf", paths_.resolverFile);
    ASSERT_TRUE(resolver_.apply({.tunnel = "203.0.113.7", .servers = {address("198.51.100.53")},
                                 .helperLink = std::nullopt, .routeTarget = address("203.0.113.7")}));
    resolver_.restoreAny();
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "dns eth0", "domain eth0", "default-route eth0", "dns eth0 198.51.100.53",
                           "domain eth0 ~.", "default-route eth0 yes", "dns eth0 192.0.2.53 192.0.2.54",
                           "domain eth0 example.org ~corp.example.org", "default-route eth0 no"}));
}

TEST_F(ResolverTest, FileKeepsTheFirstSavedCopyAcrossTunnelsAndRestoresItWhole) {
    const std::string original = "# ours\nnameserver 192.0.2.53\n\nsearch example.org\n";
    std::ofstream(paths_.resolverFile) << original;
    ASSERT_TRUE(resolver_.apply({.tunnel = "wireguard", .servers = {address("10.64.0.1")}, .helperLink = "tavwg0",
                                 .routeTarget = std::nullopt}));
    ASSERT_TRUE(resolver_.apply({.tunnel = "openvpn", .servers = {address("10.8.0.1")}, .helperLink = "tavtun0",
                                 .routeTarget = std::nullopt}));
    EXPECT_EQ(readText(paths_.resolverFile), "nameserver 10.8.0.1\n");
    resolver_.restore("wireguard");  // replaced: no longer its setting
    EXPECT_EQ(readText(paths_.resolverFile), "nameserver 10.8.0.1\n");
    resolver_.restore("openvpn");
    EXPECT_EQ(readText(paths_.resolverFile), original);
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(resolver_.apply({.tunnel = "x", .servers = {}, .helperLink = std::nullopt, .routeTarget = std::nullopt}));
}

}  // namespace
