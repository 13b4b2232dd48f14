/*
 * Checks the netlink parser against byte sequences built by hand, with no socket involved. The
 * tests go from the outside in: datagrams are split into messages and areas into attributes, then
 * single messages are parsed as routes, links, addresses and error numbers, and lists of messages
 * are reduced to change flags. Most tests run a table of cases in which an absent optional means
 * that the parser must refuse the input. The presence of a result is compared before its content,
 * because the later checks dereference both sides.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <optional>

#include "NetlinkMessages.h"
#include "NetlinkTestMessages.h"

namespace {

using namespace netlink_test;
using platform::detail::NetlinkMessage;

// Builds a message as if it were already split, so a parser can be tested without splitMessages.
// The payload starts after the netlink header.
NetlinkMessage wrap(std::uint16_t type, Bytes payload) {
    NetlinkMessage message;
    message.type = type;
    message.payload = std::move(payload);
    return message;
}

asio::ip::address ip(const char* text) { return asio::ip::make_address(text); }

// Gives the four bytes in network order, as address attributes carry them.
Bytes v4(const char* text) {
    auto bytes = asio::ip::make_address_v4(text).to_bytes();
    return Bytes(bytes.begin(), bytes.end());
}

Bytes v6(const char* text) {
    auto bytes = asio::ip::make_address_v6(text).to_bytes();
    return Bytes(bytes.begin(), bytes.end());
}

// A count of 0 means success with nothing found, which is not the same as a rejection.
struct SplitCase {
    const char* name;
    Bytes datagram;
    std::optional<std::size_t> messages;  // absent: rejected
};

TEST(NetlinkMessagesTest, SplitMessagesChecksEveryLength) {
    Bytes seventeen = message(RTM_NEWLINK, Bytes(1, 7));  // unpadded: 17 bytes
    Bytes padded = seventeen;
    // Grows the bytes from 17 to 20 but leaves the length field at 17, so a following message
    // starts at the aligned offset 20.
    pad(padded);
    // The declared lengths miss on both sides: 8 is less than the 16-byte header, and 100 is more
    // than the 16 + 4 = 20 bytes present. In the last case 8 stray bytes follow a good message,
    // and the whole datagram is refused rather than just its tail.
    const SplitCase cases[] = {
        {"empty datagram", {}, 0},
        {"shorter than a header", Bytes(10, 0), std::nullopt},
        {"length below the header size", message(RTM_NEWLINK, Bytes(8, 0), 8), std::nullopt},
        {"length beyond the datagram", message(RTM_NEWLINK, Bytes(4, 0), 100), std::nullopt},
        {"last message unpadded", seventeen, 1},
        {"two messages", concat({padded, message(RTM_NEWROUTE, Bytes(12, 0))}), 2},
        {"second message truncated", concat({padded, Bytes(8, 1)}), std::nullopt},
    };
    for (const auto& testCase : cases) {
        auto messages = platform::detail::splitMessages(testCase.datagram);
        // Asserted rather than expected, since the size check below dereferences
        // testCase.messages.
        ASSERT_EQ(messages.has_value(), testCase.messages.has_value()) << testCase.name;
        if (messages) {
            EXPECT_EQ(messages->size(), *testCase.messages) << testCase.name;
        }
    }
    auto messages = platform::detail::splitMessages(seventeen);
    ASSERT_TRUE(messages);
    // The payload length comes from the header's length field: 17 - 16 = 1 byte.
    EXPECT_EQ((*messages)[0].payload, Bytes(1, 7));
}

TEST(NetlinkMessagesTest, SplitAttributesChecksEveryLength) {
    // An attribute with a four-byte value takes 4 + 4 = 8 bytes. A declared length of 3 does not
    // even cover its own header, 40 runs past the 8 bytes there are, and an area of 2 bytes cannot
    // hold a header at all.
    struct Case {
        const char* name;
        Bytes area;
        std::optional<std::size_t> attributes;
    } cases[] = {
        {"empty", {}, 0},
        {"length below the header", attribute(RTA_OIF, u32(1), 3), std::nullopt},
        {"length beyond the area", attribute(RTA_OIF, u32(1), 40), std::nullopt},
        {"header cut short", Bytes(2, 0), std::nullopt},
        {"two attributes", concat({attribute(RTA_OIF, u32(1)), attribute(RTA_PRIORITY, u32(5))}), 2},
    };
    for (const auto& testCase : cases) {
        auto attributes = platform::detail::splitAttributes(testCase.area);
        ASSERT_EQ(attributes.has_value(), testCase.attributes.has_value()) << testCase.name;
        if (attributes) {
            EXPECT_EQ(attributes->size(), *testCase.attributes) << testCase.name;
        }
    }
    // The nested flag shares the 16-bit type field, so it has to be stripped for the type to equal
    // RTA_MULTIPATH. The empty payload also shows that a bare 4-byte header is a valid attribute.
    auto nested = platform::detail::splitAttributes(attribute(RTA_MULTIPATH | NLA_F_NESTED, {}));
    ASSERT_TRUE(nested);
    EXPECT_EQ((*nested)[0].type, RTA_MULTIPATH);
}

// One Route is expected for each next hop, in message order. The destination length is compared
// only when the payload is accepted, so rejected cases leave it at 0.
struct RouteCase {
    const char* name;
    Bytes payload;
    std::optional<std::vector<platform::Route>> hops;  // absent: rejected
    std::uint8_t destinationLength = 0;
};

// The type is fixed to RTN_UNICAST, which is also what routeHeader writes by default; the two have
// to agree for the hops to compare equal.
platform::Route route(int family, int interfaceIndex, std::optional<asio::ip::address> gateway,
                      std::optional<asio::ip::address> local = std::nullopt, std::uint32_t metric = 0) {
    return platform::Route{family, interfaceIndex, gateway, local, RTN_UNICAST, metric};
}

TEST(NetlinkMessagesTest, ParseRouteReadsOnlyWellSizedAttributes) {
    // A wrong size refuses the whole route instead of skipping the attribute: two bytes for an
    // interface index, 16 gateway bytes on an IPv4 route, an RTA_VIA too short for its family, or
    // 6 bytes where the route header needs 12. RTA_VIA is the one way shown here to give an IPv4
    // route an IPv6 gateway.
    const RouteCase cases[] = {
        {"default route through a gateway",
         concat({routeHeader(AF_INET, 0), attribute(RTA_OIF, u32(3)), attribute(RTA_GATEWAY, v4("10.0.0.1")),
                 attribute(RTA_PRIORITY, u32(100))}),
         std::vector{route(AF_INET, 3, ip("10.0.0.1"), std::nullopt, 100)}},
        {"route on the link with a source",
         concat({routeHeader(AF_INET6, 128), attribute(RTA_DST, v6("2001:db8::1")),
                 attribute(RTA_OIF, u32(2)), attribute(RTA_PREFSRC, v6("2001:db8::2"))}),
         std::vector{route(AF_INET6, 2, std::nullopt, ip("2001:db8::2"))}, 128},
        {"IPv4 route via an IPv6 neighbour",
         concat({routeHeader(AF_INET, 0), attribute(RTA_OIF, u32(4)),
                 attribute(RTA_VIA,
                           [] {
                               Bytes via =
                                   raw(std::uint16_t{AF_INET6});  // rtvia: family, then the bare address
                               Bytes address = v6("fe80::1");
                               // Appended directly because concat would pad the two family bytes
                               // to four. The result is 2 + 16 = 18 bytes, with the address at
                               // offset 2.
                               via.insert(via.end(), address.begin(), address.end());
                               return via;
                           }())}),
         std::vector{route(AF_INET, 4, ip("fe80::1"))}},
        {"two next hops",
         concat({routeHeader(AF_INET, 0),
                 attribute(RTA_MULTIPATH, concat({nextHop(5, attribute(RTA_GATEWAY, v4("10.0.0.1"))),
                                                  nextHop(6, attribute(RTA_GATEWAY, v4("10.0.1.1")))}))}),
         std::vector{route(AF_INET, 5, ip("10.0.0.1")), route(AF_INET, 6, ip("10.0.1.1"))}},
        {"interface index of two bytes", concat({routeHeader(AF_INET, 0), attribute(RTA_OIF, Bytes(2, 1))}),
         std::nullopt},
        {"IPv6 gateway on an IPv4 route",
         concat({routeHeader(AF_INET, 0), attribute(RTA_GATEWAY, v6("::1"))}), std::nullopt},
        {"via without an address", concat({routeHeader(AF_INET, 0), attribute(RTA_VIA, Bytes(1, 0))}),
         std::nullopt},
        {"next hop longer than its area",
         concat({routeHeader(AF_INET, 0), attribute(RTA_MULTIPATH,
                                                    [] {
                                                        Bytes hop = nextHop(5, {});
                                                        // The hop's length is its first field, two bytes
                                                        // wide. On a little-endian host this turns 8 into
                                                        // 64, while only 8 bytes exist; on a big-endian host
                                                        // the claimed length is larger still.
                                                        hop[0] = 64;
                                                        return hop;
                                                    }())}),
         std::nullopt},
        {"header cut short", Bytes(6, 0), std::nullopt},
        {"family other than IP", concat({routeHeader(AF_BRIDGE, 0)}), std::nullopt},
    };
    for (const auto& testCase : cases) {
        auto record = platform::detail::parseRoute(wrap(RTM_NEWROUTE, testCase.payload));
        ASSERT_EQ(record.has_value(), testCase.hops.has_value()) << testCase.name;
        if (record) {
            EXPECT_EQ(record->hops, *testCase.hops) << testCase.name;
            EXPECT_EQ(record->destinationLength, testCase.destinationLength) << testCase.name;
            // No case has an RTA_TABLE attribute, so the table can only come from the field that
            // routeHeader sets.
            EXPECT_EQ(record->table, RT_TABLE_MAIN) << testCase.name;
        }
    }
}

TEST(NetlinkMessagesTest, ParseLinkNeedsATerminatedName) {
    // The MTU is placed before the name, so the parser has to step over another attribute to reach
    // it.
    auto link = [](const Bytes& name) {
        ifinfomsg header{};
        header.ifi_index = 7;
        header.ifi_type = ARPHRD_ETHER;
        header.ifi_flags = IFF_UP | IFF_RUNNING;
        return wrap(RTM_NEWLINK,
                    concat({raw(header), attribute(IFLA_MTU, u32(1500)), attribute(IFLA_IFNAME, name)}));
    };
    // IFNAMSIZ is 16 and counts the terminator, so 15 characters plus the zero byte just fit,
    // while 16 characters make 17 bytes. An empty name is properly terminated but still refused.
    struct Case {
        const char* name;
        Bytes ifname;
        std::optional<std::string> parsed;
    } cases[] = {
        {"terminated name", text("veth0"), "veth0"},
        {"name without terminator", Bytes{'e', 't', 'h'}, std::nullopt},
        {"empty name", text(""), std::nullopt},
        {"name of sixteen characters", text("abcdefghijklmnop"), std::nullopt},
        {"name of fifteen characters", text("abcdefghijklmno"), "abcdefghijklmno"},
    };
    for (const auto& testCase : cases) {
        auto info = platform::detail::parseLink(link(testCase.ifname));
        ASSERT_EQ(info.has_value(), testCase.parsed.has_value()) << testCase.name;
        if (info) {
            EXPECT_EQ(info->name, *testCase.parsed);
            EXPECT_EQ(info->index, 7);
            EXPECT_TRUE(info->isUp());
            EXPECT_TRUE(info->isWiredEthernet());
            EXPECT_FALSE(info->isLoopback());
        }
    }
}

TEST(NetlinkMessagesTest, ParseLinkReadsTheNestedKind) {
    // The kind lies one level deeper than the name: IFLA_INFO_KIND is inside the payload of
    // IFLA_LINKINFO. A broken inner attribute is therefore wrapped in an outer one whose own
    // length is right.
    auto link = [](const Bytes& linkInfo) {
        ifinfomsg header{};
        header.ifi_index = 9;
        header.ifi_type = ARPHRD_NONE;
        return wrap(RTM_NEWLINK,
                    concat({raw(header), attribute(IFLA_IFNAME, text("tun0")), attribute(IFLA_LINKINFO, linkInfo)}));
    };
    // A missing kind differs from a malformed one. Without IFLA_INFO_KIND the link is accepted
    // with an empty kind, but an unterminated kind, or one that claims 40 bytes where 8 exist,
    // refuses the whole link even though its name is good.
    struct Case {
        const char* name;
        Bytes linkInfo;
        std::optional<std::string> kind;  // absent: the link is refused
    } cases[] = {
        {"kind given", attribute(IFLA_INFO_KIND, text("tun")), "tun"},
        {"kind after other data", concat({attribute(IFLA_INFO_DATA, u32(1)), attribute(IFLA_INFO_KIND, text("veth"))}),
         "veth"},
        {"no kind", attribute(IFLA_INFO_DATA, u32(1)), ""},
        {"kind without terminator", attribute(IFLA_INFO_KIND, Bytes{'t', 'u', 'n'}), std::nullopt},
        {"nested length beyond the area", attribute(IFLA_INFO_KIND, text("tun"), 40), std::nullopt},
    };
    for (const auto& testCase : cases) {
        auto info = platform::detail::parseLink(link(testCase.linkInfo));
        ASSERT_EQ(info.has_value(), testCase.kind.has_value()) << testCase.name;
        if (info) {
            EXPECT_EQ(info->kind, *testCase.kind) << testCase.name;
            EXPECT_EQ(info->name, "tun0") << testCase.name;
        }
    }
}

TEST(NetlinkMessagesTest, ParseAddressPrefersTheLocalAddress) {
    auto address = [](unsigned char family, const Bytes& attributes) {
        ifaddrmsg header{};
        header.ifa_family = family;
        header.ifa_prefixlen = 24;
        header.ifa_index = 3;
        return wrap(RTM_NEWADDR, concat({raw(header), attributes}));
    };
    struct Case {
        const char* name;
        NetlinkMessage message;
        std::optional<asio::ip::address> parsed;
    } cases[] = {
        {"point-to-point: local and peer",
         address(AF_INET,
                 concat({attribute(IFA_ADDRESS, v4("10.8.0.2")), attribute(IFA_LOCAL, v4("10.8.0.1"))})),
         ip("10.8.0.1")},
        {"IPv6 address only", address(AF_INET6, attribute(IFA_ADDRESS, v6("fe80::1"))), ip("fe80::1")},
        {"address of the wrong size", address(AF_INET, attribute(IFA_ADDRESS, v6("fe80::1"))), std::nullopt},
        {"no address at all", address(AF_INET, attribute(IFA_FLAGS, u32(0))), std::nullopt},
    };
    for (const auto& testCase : cases) {
        auto parsed = platform::detail::parseAddress(testCase.message);
        ASSERT_EQ(parsed.has_value(), testCase.parsed.has_value()) << testCase.name;
        if (parsed) {
            EXPECT_EQ(parsed->address, *testCase.parsed) << testCase.name;
            // Index and prefix length come from the fixed header, whichever attribute supplied the
            // address.
            EXPECT_EQ(parsed->interfaceIndex, 3);
            EXPECT_EQ(parsed->prefixLength, 24);
        }
    }
}

TEST(NetlinkMessagesTest, ErrorNumbersAndChangeKinds) {
    // Netlink sends the errno value negated and uses 0 as an acknowledgement. A positive 5 and a
    // payload too short for an int give no number at all; returning 0 for them would read as
    // success.
    EXPECT_EQ(platform::detail::parseErrorNumber(wrap(NLMSG_ERROR, raw(-ENETUNREACH))), ENETUNREACH);
    EXPECT_EQ(platform::detail::parseErrorNumber(wrap(NLMSG_ERROR, raw(0))), 0);
    EXPECT_EQ(platform::detail::parseErrorNumber(wrap(NLMSG_ERROR, raw(5))), std::nullopt);
    EXPECT_EQ(platform::detail::parseErrorNumber(wrap(NLMSG_ERROR, Bytes(2, 0))), std::nullopt);

    // The flags stand for links, addresses, routes and rules, in that order, and add up over the
    // list: RTM_DELROUTE with RTM_DELLINK gives {true, false, true}. A neighbour message sets none
    // of them. NLMSG_OVERRUN says that data was lost, so everything has to count as changed.
    struct Case {
        std::vector<std::uint16_t> types;
        platform::RouteChanges changes;
    } cases[] = {
        {{RTM_NEWLINK}, {true, false, false}},
        {{RTM_DELADDR, RTM_NEWADDR}, {false, true, false}},
        {{RTM_DELROUTE, RTM_DELLINK}, {true, false, true}},
        {{RTM_NEWRULE}, {false, false, false, true}},
        {{RTM_NEWNEIGH}, {}},
        {{NLMSG_OVERRUN}, platform::RouteChanges::all()},
    };
    for (const auto& testCase : cases) {
        std::vector<NetlinkMessage> messages;
        for (auto type : testCase.types) {
            // The payload stays empty because the message type alone decides which flag is set.
            messages.push_back(wrap(type, {}));
        }
        EXPECT_EQ(platform::detail::changesOf(messages), testCase.changes);
    }
}

}  // namespace
