/*
 * Checks the pure functions that prepare charon's setup: the connection message, the daemon's
 * configuration text, and the parsing of certificate bundles and resolver files. Inputs are
 * literals and results are compared in memory, so no daemon is needed and no files are read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/systemvpn/service/CharonSetup.h"
#include "platform/systemvpn/service/ViciCodec.h"

namespace {

using platform::systemvpn::ViciMessage;

// Leaves the remote identifier to the caller, since its presence decides which identity the
// connection expects from the server.
platform::systemvpn::StoredConfiguration configuration(std::optional<std::string> remoteIdentifier) {
    platform::IKEv2Protocol protocol;
    protocol.serverAddress = "10.1.0.1";
    protocol.remoteIdentifier = std::move(remoteIdentifier);
    return {.localizedDescription = std::nullopt, .protocol = protocol, .isEnabled = true, .isOnDemandEnabled = false, .onDemandRules = {}};
}

TEST(CharonSetupTest, TheConnectionIsBuiltFromTheStoredValuesAndTheUid) {
    const auto child = ViciMessage().setSection("tavrin-1000", ViciMessage().setList("remote_ts", {"0.0.0.0/0"}));
    // Builds the whole expected message, because equality compares the entries in sequence. The
    // order of the calls matters: "encap" has to come between "vips" and "local", and moving it
    // would fail the test even with the same contents.
    const auto expected = [&](bool encapsulated, const std::string& remoteId) {
        ViciMessage connection;
        connection.set("version", "2").setList("remote_addrs", {"10.1.0.1"}).setList("vips", {"0.0.0.0"});
        if (encapsulated) connection.set("encap", "yes");
        connection.setSection("local", ViciMessage().set("auth", "eap-mschapv2").set("id", "alice").set("eap_id", "alice"))
            .setSection("remote", ViciMessage().set("auth", "pubkey").set("id", remoteId))
            .setSection("children", child);
        return ViciMessage().setSection("tavrin-1000", connection);
    };
    // The uid 1000 becomes part of the name, which the connection and its child share. The last
    // argument decides whether "encap" is present.
    EXPECT_EQ(platform::systemvpn::connectionMessage(1000, configuration("vpn.example"), "alice", true),
              expected(true, "vpn.example"));
    // Without a remote identifier the server's certificate must name the server address.
    EXPECT_EQ(platform::systemvpn::connectionMessage(1000, configuration(std::nullopt), "alice", false),
              expected(false, "10.1.0.1"));
}

TEST(CharonSetupTest, TheConfigurationNamesItsPluginsAndKeepsCharonInItsFolder) {
    const platform::systemvpn::CharonFiles files{"/run/x/private/systemvpn"};
    const auto text = platform::systemvpn::strongswanConfiguration(files, true);
    // Each text is searched for on its own, so the order of the settings is left open. The closing
    // newline in most of them pins the end of the value: "retransmit_tries = 30" would not match.
    for (const char* line : {"charon-systemd {",
                             "load = random nonce openssl kdf pem pkcs1 pkcs8 x509 revocation constraints pubkey "
                             "kernel-libipsec kernel-netlink socket-default vici resolve eap-identity eap-mschapv2\n",
                             "socket = unix:///run/x/private/systemvpn/charon.vici\n",
                             "file = /run/x/private/systemvpn/resolv.conf\n", "path = /run/x/private/systemvpn/charon.log\n",
                             "retransmit_tries = 3\n", "retransmit_timeout = 2\n", "retransmit_base = 1.4\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // With the second argument false, the userspace plugin must be gone from the whole text, not
    // just from the load line.
    EXPECT_EQ(platform::systemvpn::strongswanConfiguration(files, false).find("kernel-libipsec"), std::string::npos);
    // The classic daemon reads a section of its own name.
    EXPECT_EQ(platform::systemvpn::charonSection("/usr/lib/ipsec/charon"), "charon");
    EXPECT_EQ(platform::systemvpn::charonSection("/usr/sbin/charon-systemd"), "charon-systemd");
    // The leading newline demands that the section name starts its line, so a longer name that
    // merely ends in "charon" would not match.
    EXPECT_NE(platform::systemvpn::strongswanConfiguration(files, false, "charon").find("\ncharon {\n"), std::string::npos);
}

TEST(CharonSetupTest, BundlesAndResolverFilesAreRead) {
    const std::string one = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----";
    const std::string two = "-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----";
    // The comment, the blank line and the last block, which has no end marker, are left out. Each
    // certificate comes back with exactly one newline at its end, whatever followed it in the
    // bundle.
    EXPECT_EQ(platform::systemvpn::pemCertificates("# a comment\n" + one + "\n\n" + two + "\n-----BEGIN CERTIFICATE-----\ncut"),
              (std::vector<std::string>{one + "\n", two + "\n"}));
    // Only "nameserver" lines count, in file order. The remark after the first address must be cut
    // off together with the spaces before it, and IPv6 addresses are kept as written.
    EXPECT_EQ(platform::systemvpn::nameServers("nameserver 10.9.0.53   # by strongSwan\n# x\nsearch lan\nnameserver fd00::53\n"),
              (std::vector<std::string>{"10.9.0.53", "fd00::53"}));
}

}  // namespace
