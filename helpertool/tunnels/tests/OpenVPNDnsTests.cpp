#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "helpertool/tunnels/OpenVPNDns.h"

namespace {

using namespace helpertool::tunnels;

std::vector<std::string> texts(const std::vector<helpertool::IPAddress>& servers) {
    std::vector<std::string> out;
    for (const auto& server : servers) out.push_back(server.text);
    return out;
}

std::vector<helpertool::IPAddress> addresses(const std::vector<std::string>& list) {
    std::vector<helpertool::IPAddress> out;
    for (const auto& text : list) out.push_back(*helpertool::parseIPAddress(text));
    return out;
}

// OpenVPN's up environment: DNS options in order, the rest left out, reading stops at a gap.
TEST(OpenVPNDns, PushedServersComeFromTheForeignOptionsInOrder) {
    const std::map<std::string, std::string> environment{
        {"foreign_option_1", "dhcp-option DNS 10.202.0.1"},
        {"foreign_option_2", "dhcp-option DOMAIN bed.test"},
        {"foreign_option_3", "dhcp-option DNS6 FD00:202::1"},
        {"foreign_option_4", "dhcp-option DNS6 10.0.0.9"},
        {"foreign_option_5", "dhcp-option DNS 10.0.0.1\nup /bin/sh"},
        {"foreign_option_6", "dhcp-option DNS 10.202.0.2"},
        {"foreign_option_8", "dhcp-option DNS 10.202.0.8"},
    };
    const auto servers = pushedDnsServers([&](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    });
    EXPECT_EQ(texts(servers), (std::vector<std::string>{"10.202.0.1", "fd00:202::1", "10.202.0.2"}));
}

// The configuration's own servers (the DNS-guard list) first, then the pushed ones not listed.
TEST(OpenVPNDns, ConfiguredServersComeBeforePushedOnes) {
    EXPECT_EQ(texts(openVPNDnsOrder(addresses({"10.202.0.53", "10.202.0.1"}),
                                    addresses({"10.202.0.1", "10.202.0.2"}))),
              (std::vector<std::string>{"10.202.0.53", "10.202.0.1", "10.202.0.2"}));
    EXPECT_EQ(texts(openVPNDnsOrder({}, addresses({"10.202.0.1"}))),
              (std::vector<std::string>{"10.202.0.1"}));
}

}  // namespace
