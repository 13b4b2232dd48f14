/*
 * Checks that the helper's key=value text parses into fields and a map of further values, comes
 * through writing and parsing again unchanged, and is refused as a whole when one line is wrong.
 */
#include <gtest/gtest.h>

#include "helpertool/HelperConfig.h"

namespace {

TEST(HelperConfig, ParsesKnownKeysAndRefusesTheRest) {
    const auto config = helpertool::parseHelperConfig(
        "# installed for one user\nallowed_uid=1000\nclient_exe=/opt/tavrin/bin/tavrin\nclient_exe=/usr/bin/tavrin\n"
        "nft=/usr/sbin/nft\nproxy_backend=gnome\nproxy_user=1000\nwireguard_interface=tavwg7\n"
        "systemvpn_ipsec=userspace\nsystemvpn_trust_anchors=/etc/tavrin-helper/anchors.pem\n"
        "tunnel_start_bound=5\n");
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->allowedUid, 1000u);
    // client_exe may be repeated and collects into a list, whereas a second allowed_uid is refused
    // below.
    EXPECT_EQ(config->clientExecutables.size(), 2u);
    EXPECT_EQ(config->program("nft"), std::filesystem::path("/usr/sbin/nft"));
    EXPECT_EQ(config->proxyBackend, "gnome");
    EXPECT_EQ(config->values.at("wireguard_interface"), "tavwg7");
    EXPECT_EQ(config->values.at("systemvpn_ipsec"), "userspace");
    EXPECT_EQ(config->values.at("tunnel_start_bound"), "5");
    const auto again = helpertool::parseHelperConfig(config->text());
    ASSERT_TRUE(again.has_value());
    // Compares the two written texts, so a key that the parser and writer treat differently would
    // show up here.
    EXPECT_EQ(again->text(), config->text());

    // Each text breaks one rule. The values 0 and 3601 are refused for tunnel_start_bound, as are
    // fractions and signs; the interface name has 20 characters where Linux takes 15.
    for (const char* bad : {"nft=nft\n", "unknown=1\n", "allowed_uid=-1\n", "allowed_uid=1\nallowed_uid=2\n",
                            "proxy_backend=kde\n", "just a line\n", "bundle_copy=relative/path\n",
                            "wireguard_interface=tav wg\n", "openvpn_interface=a-name-over-15-chars\n",
                            "systemvpn_ipsec=esp\n", "systemvpn_trust_anchors=anchors.pem\n",
                            "tunnel_start_bound=0\n", "tunnel_start_bound=3601\n", "tunnel_start_bound=1.5\n",
                            "tunnel_start_bound=-5\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(helpertool::parseHelperConfig(bad).has_value());
    }
}

}  // namespace
