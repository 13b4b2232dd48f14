/*
 * Pins what the helper's validators accept and refuse, calling each directly with literal values
 * and no shared state. One table runs every refused value through four validators, so a text meant
 * for one field is also tried in the others. The remaining tests check accepted values, their
 * reprinted form, and the edges of ports and plain text.
 */
#include <gtest/gtest.h>

#include <string>

#include "helpertool/Validation.h"

namespace {

using namespace std::string_literals;

// Hostile values, each refused by every validator it could reach.
TEST(Validation, HostileInputsAreRefused) {
    // Each flag is the answer expected from one validator for the same text; only "1.2.3" has a
    // true one, since digits and dots can form an interface name though not a full address.
    struct Case {
        std::string text;
        bool address;
        bool hostName;
        bool cidr;
        bool interface;
    };
    const Case cases[] = {
        {.text = "1.2.3.4\0evil"s, .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = "1.2.3.4\nflush ruleset", .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = "10.0.0.0/33", .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = "1.2.3", .address = false, .hostName = false, .cidr = false, .interface = true},
        {.text = "fe80::1%eth0", .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = "tun*", .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = "a\"b", .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = std::string(254, 'a'), .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = "-vpn.example.net", .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = "vpn..example.net", .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = "ff02::1/129", .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = "10.0.0.0/+8", .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = "tavwg0 ", .address = false, .hostName = false, .cidr = false, .interface = false},
        {.text = "", .address = false, .hostName = false, .cidr = false, .interface = false},
    };
    for (const auto& row : cases) {
        // Names the row in a failure message, as the expectations below are shared by all rows and
        // carry on after a failure.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(helpertool::parseIPAddress(row.text).has_value(), row.address);
        EXPECT_EQ(helpertool::isHostName(row.text), row.hostName);
        EXPECT_EQ(helpertool::parseCIDR(row.text).has_value(), row.cidr);
        EXPECT_EQ(helpertool::isInterfaceName(row.text), row.interface);
    }
}

TEST(Validation, GoodValuesAreReprintedByTheHelper) {
    EXPECT_EQ(helpertool::parseIPAddress("203.0.113.7")->text, "203.0.113.7");
    // Reprinting lowercases the digits and folds the spare zero group into "::", so one address
    // has one spelling.
    EXPECT_EQ(helpertool::parseIPAddress("2001:DB8:0::1")->text, "2001:db8::1");
    EXPECT_EQ(helpertool::parseCIDR("::/0")->text(), "::/0");
    EXPECT_EQ(helpertool::parseCIDR("10.64.0.2/32")->text(), "10.64.0.2/32");
    EXPECT_TRUE(helpertool::isHostName("vpn1.example.net"));
    // 63 characters is the longest label DNS allows.
    EXPECT_TRUE(helpertool::isHostName(std::string(63, 'a') + "." + std::string(63, 'b')));
    EXPECT_TRUE(helpertool::isInterfaceName("tavwg0"));
    EXPECT_TRUE(helpertool::isInterfaceName("veth_a.1-b"));
    // 16 characters: Linux interface names hold at most 15 plus the ending NUL.
    EXPECT_FALSE(helpertool::isInterfaceName("sixteen-chars-xx"));
}

TEST(Validation, PortsAndText) {
    EXPECT_FALSE(helpertool::parsePort(std::int64_t{0}));
    EXPECT_EQ(helpertool::parsePort(std::int64_t{65535}), 65535);
    // Narrowed to 16 bits before the range check, 65536 would become 0.
    EXPECT_FALSE(helpertool::parsePort(std::int64_t{65536}));
    EXPECT_FALSE(helpertool::parsePort(std::string_view("80a")));
    EXPECT_EQ(helpertool::parsePort(std::string_view("51820")), 51820);
    EXPECT_TRUE(helpertool::isPlainText("user name"));
    EXPECT_FALSE(helpertool::isPlainText("a\nb"));
    EXPECT_FALSE(helpertool::isPlainText("a\rb"));
    EXPECT_FALSE(helpertool::isPlainText("a\0b"s));
    EXPECT_FALSE(helpertool::isPlainText(std::string(1025, 'a')));
}

}  // namespace
