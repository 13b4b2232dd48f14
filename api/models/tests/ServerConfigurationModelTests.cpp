/*
 * Pins down two different decoding policies for server configuration. The grouped configs answer
 * is lenient: a protocol list that is missing or damaged becomes empty while the others stay, and
 * only a document that is not an object fails. Single records such as the VPN and proxy servers
 * are strict and report the faulty key, with absent optionals kept apart from empty ones. Tables
 * of small changes are applied to complete answers, and round trips check which keys are written
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "parlon/ConfigsResponse.h"
#include "parlon/Credential.h"
#include "parlon/DNSGuard.h"
#include "parlon/ProxyServer.h"
#include "parlon/VPNServer.h"

namespace parlon::test {
namespace {

Json server(std::string ipv4) {
    return {{"ipv4", ipv4}, {"domain", ipv4 + ".example.test"}, {"dns", {"10.0.0.1"}}, {"config", "cfg"}};
}

// Two regions per protocol, two servers per region.
Json configsAnswer() {
    Json answer = Json::object();
    // Runs on across protocols and regions, so no address repeats. Udp takes 1 to 4, tcp 5 to 8,
    // ipsec 9 to 12 and wg 13 to 16.
    int host = 1;
    for (const char* key : {"udp", "tcp", "ipsec", "wg"}) {
        Json list = Json::array();
        for (const char* region : {"de", "nl"}) {
            list.push_back(
                {{"region", region},
                 {"items",
                  {server("10.1.0." + std::to_string(host)), server("10.1.0." + std::to_string(host + 1))}}});
            // Each region uses two addresses, host and host + 1.
            host += 2;
        }
        answer[key] = list;
    }
    return answer;
}

// Counts regions, not servers. The tables fill it by position, so the field order has to stay udp,
// tcp, ipsec, wireguard.
struct ListSizes {
    std::size_t udp, tcp, ipsec, wireguard;
    friend bool operator==(const ListSizes&, const ListSizes&) = default;
};

ListSizes sizesOf(const ConfigsResponse& configs) {
    return {configs.udp.size(), configs.tcp.size(), configs.ipsec.size(), configs.wireguard.size()};
}

// A single fault empties the whole list it sits in, not just the entry: one tcp server without dns
// in the second region takes the intact first region with it, giving {2, 0, 2, 2}.
TEST(ConfigsResponseTest, EachListFallsBackToEmptyOnItsOwn) {
    const struct {
        const char* name;
        std::function<void(Json&)> change;
        ListSizes sizes;
    } cases[] = {
        {"complete", [](Json&) {}, {2, 2, 2, 2}},
        {"empty object", [](Json& a) { a = Json::object(); }, {0, 0, 0, 0}},
        {"wireguard under its field name",
         [](Json& a) {
             // The wire key is "wg". Under the field's name the servers are not found, and the
             // list falls back to empty without a fault.
             a["wireguard"] = a["wg"];
             a.erase("wg");
         },
         {2, 2, 2, 0}},
        {"one tcp server without dns", [](Json& a) { a["tcp"][1]["items"][0].erase("dns"); }, {2, 0, 2, 2}},
        {"udp null", [](Json& a) { a["udp"] = nullptr; }, {0, 2, 2, 2}},
        {"ipsec not an array",
         [](Json& a) {
             // A braced pair that starts with a text makes a JSON object, here {"region":"de"}, so
             // the value is not an array.
             a["ipsec"] = {{"region", "de"}};
         },
         {2, 2, 0, 2}},
        {"a region without items", [](Json& a) { a["wg"][0].erase("items"); }, {2, 2, 2, 0}},
        {"a port-like number for a text", [](Json& a) { a["udp"][0]["items"][1]["ipv4"] = 1; }, {0, 2, 2, 2}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Json answer = configsAnswer();
        row.change(answer);
        // decoded() also fails the test if the document as a whole is refused, so each row shows
        // that the damage stays within its list.
        EXPECT_EQ(sizesOf(decoded<ConfigsResponse>(answer)), row.sizes);
    }
}

TEST(ConfigsResponseTest, FailsOnlyWhenNotAnObject) {
    EXPECT_EQ(faultOf<ConfigsResponse>("[]"), (Fault{Kind::typeMismatch, ""}));
    // Null at the root has its own kind, valueNotFound, while an array is a typeMismatch. Both
    // paths are empty because the fault is the document itself.
    EXPECT_EQ(faultOf<ConfigsResponse>("null"), (Fault{Kind::valueNotFound, ""}));
    // Every list is of the wrong type, yet the object decodes.
    EXPECT_EQ(faultOf<ConfigsResponse>(R"({"udp":"x","tcp":7,"ipsec":null,"wg":{}})"), std::nullopt);
}

TEST(ConfigsResponseTest, KeepsServersAndWritesEveryList) {
    Json answer = configsAnswer();
    // The three changes cover a null config, an absent config and a protocol that is missing
    // entirely.
    answer["tcp"][0]["items"][0]["config"] = nullptr;
    answer["tcp"][0]["items"][1].erase("config");
    answer.erase("ipsec");
    const auto configs = decoded<ConfigsResponse>(answer);

    ASSERT_EQ(configs.tcp.size(), 2u);
    EXPECT_EQ(configs.tcp[0].region, "de");
    EXPECT_EQ(configs.tcp[0].items[0].config, std::nullopt);
    EXPECT_EQ(configs.tcp[0].items[1].config, std::nullopt);
    EXPECT_EQ(configs.tcp[1].items[0].config, "cfg");
    // The last address handed out: the second server of the second wg region, number 16.
    EXPECT_EQ(configs.wireguard[1].items[1].ipv4, "10.1.0.16");
    EXPECT_EQ(configs.wireguard[1].items[1].dns, std::vector<std::string>{"10.0.0.1"});

    const auto json = encoded(configs);
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"udp", "tcp", "ipsec", "wg"}));
    // The list missing from the input is written as an empty array, so the output has all four
    // keys whatever was read.
    EXPECT_EQ(json["ipsec"], nlohmann::ordered_json::array());
    // A server without a config is written without the key, also when the input had an explicit
    // null.
    EXPECT_EQ(keysOf(json["tcp"][0]["items"][0]), (std::vector<std::string>{"ipv4", "domain", "dns"}));
    EXPECT_EQ(keysOf(json["tcp"][1]["items"][0]),
              (std::vector<std::string>{"ipv4", "domain", "dns", "config"}));
    // The output may differ from the original input, but a further round trip changes nothing.
    EXPECT_EQ(encoded(decoded<ConfigsResponse>(Json(json))), json);
}

Json vpnServerAnswer() {
    return {{"username", "vpn-user"},
            {"password", "vpn-secret"},
            {"region", "de"},
            {"regionName", "Germany"},
            {"regionDescription", "DE"},
            {"type", 1},
            {"protocol", "udp"},
            {"port", 1194},
            {"addresses", {"10.2.0.1"}},
            {"config", "client\n"},
            {"dns", {"10.2.0.53"}},
            {"dnsGuard", {"guard.test"}},
            {"ipv4", "198.51.100.7"},
            {"endpoint", "198.51.100.7:51820"},
            {"publicKey", "cHVibGlj"},
            {"address", "10.2.0.9/32"}};
}

// Rows that expect a fault pass nullptr as their check, since there is no decoded server to look
// at.
TEST(VPNServerTest, DecodesStrictlyAndKeepsAbsentOptionals) {
    const struct {
        const char* name;
        std::function<void(Json&)> change;
        std::optional<Fault> fault;
        std::function<void(const VPNServer&)> check;
    } cases[] = {
        {"complete", [](Json&) {}, std::nullopt,
         [](const VPNServer& s) {
             EXPECT_EQ(s.port, 1194);
             EXPECT_EQ(s.password, "vpn-secret");
             EXPECT_EQ(s.endpoint, "198.51.100.7:51820");
         }},
        {"port as text", [](Json& a) { a["port"] = "443"; }, Fault{Kind::typeMismatch, "port"}, nullptr},
        {"no username", [](Json& a) { a.erase("username"); }, Fault{Kind::keyNotFound, "username"}, nullptr},
        {"null region", [](Json& a) { a["region"] = nullptr; }, Fault{Kind::valueNotFound, "region"},
         nullptr},
        {"no addresses", [](Json& a) { a.erase("addresses"); }, std::nullopt,
         [](const VPNServer& s) { EXPECT_EQ(s.addresses, std::nullopt); }},
        {"empty addresses", [](Json& a) { a["addresses"] = Json::array(); }, std::nullopt,
         [](const VPNServer& s) { EXPECT_EQ(s.addresses, std::vector<std::string>{}); }},
        {"no optionals",
         [](Json& a) {
             // Removes the eight optional keys of the sixteen, which leaves the eight required
             // ones.
             for (const char* key :
                  {"addresses", "config", "dns", "dnsGuard", "ipv4", "endpoint", "publicKey", "address"})
                 a.erase(key);
         },
         std::nullopt,
         [](const VPNServer& s) {
             // Tests presence, not content: an optional holding an empty text or list would count
             // as set and fail here.
             EXPECT_FALSE(s.config || s.dns || s.dnsGuard || s.ipv4 || s.endpoint || s.publicKey ||
                          s.address);
             EXPECT_EQ(encoded(s).size(), 8u);
         }},
        {"dns of numbers", [](Json& a) { a["dns"] = {1}; }, Fault{Kind::typeMismatch, "dns[0]"}, nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Json answer = vpnServerAnswer();
        row.change(answer);
        EXPECT_EQ(faultOf<VPNServer>(answer), row.fault);
        // An empty std::function throws when called, so rows without a check have to be skipped.
        if (row.check) row.check(decoded<VPNServer>(answer));
    }
}

TEST(VPNServerTest, RecordMadeEmptyHoldsTheDeclaredDefaults) {
    const VPNServer server;
    EXPECT_EQ(server.type, 0);
    EXPECT_EQ(server.port, 0);
    // A default-made record holds empty values in its optionals, whereas a decoded record without
    // the keys holds none.
    EXPECT_EQ(server.addresses, std::vector<std::string>{});
    EXPECT_EQ(server.dnsGuard, std::vector<std::string>{});
    EXPECT_EQ(server.publicKey, std::string{});
    // Since the optionals are set, though empty, all sixteen members are written, against eight
    // for a server decoded without them.
    EXPECT_EQ(encoded(server).size(), 16u);
}

TEST(VPNServerTest, InitFromDictionaryGoesThroughTheDecoder) {
    Json withoutUsername = vpnServerAnswer();
    withoutUsername.erase("username");
    Json notRepresentable = vpnServerAnswer();
    // JSON has no form for NaN, so the dictionary is refused even though the bad value sits in a
    // member the record does not have.
    notRepresentable["extra"] = std::numeric_limits<double>::quiet_NaN();

    EXPECT_FALSE(VPNServer::init(withoutUsername).has_value());
    EXPECT_FALSE(VPNServer::init(notRepresentable).has_value());
    EXPECT_FALSE(VPNServer::init(Json::array()).has_value());
    const auto server = VPNServer::init(vpnServerAnswer());
    ASSERT_TRUE(server.has_value());
    // Compared through their encoded form: a successful init must give the same record as decoding
    // the same answer.
    EXPECT_EQ(encoded(*server), encoded(decoded<VPNServer>(vpnServerAnswer())));
}

Json proxyAnswer() {
    return {{"region", "de"},
            {"regionName", "Germany"},
            {"regionDescription", "DE"},
            {"type", 3},
            {"protocol", "sws"},
            {"port", 8388},
            {"host", "192.0.2.10"},
            {"password", "proxy-secret"},
            {"encryption", "chacha20-ietf-poly1305"},
            {"plugin_tls", 1},
            {"plugin_path", "/ws"},
            {"plugin_host", "cdn.example.test"}};
}

// The flag is an integer on the wire: true and false are both refused, not read as 1 and 0. A key
// spelled like the C++ field does not count either.
TEST(ProxyServerTest, EveryKeyIsRequiredAndTLSIsAnInteger) {
    expectFaults<ProxyServer>(
        proxyAnswer(), {
                           {"complete", [](Json&) {}, std::nullopt},
                           {"field name in place of plugin_tls",
                            [](Json& a) {
                                a["pluginTLSEnabled"] = a["plugin_tls"];
                                a.erase("plugin_tls");
                            },
                            Fault{Kind::keyNotFound, "plugin_tls"}},
                           {"plugin_tls true", [](Json& a) { a["plugin_tls"] = true; },
                            Fault{Kind::typeMismatch, "plugin_tls"}},
                           {"plugin_tls false", [](Json& a) { a["plugin_tls"] = false; },
                            Fault{Kind::typeMismatch, "plugin_tls"}},
                           {"no host", [](Json& a) { a.erase("host"); }, Fault{Kind::keyNotFound, "host"}},
                       });
    const auto proxy = decoded<ProxyServer>(proxyAnswer());
    EXPECT_EQ(proxy.pluginTLSEnabled, 1);
    EXPECT_EQ(proxy.pluginHost, "cdn.example.test");
    // Compared as plain Json, so member order is ignored but each key and value must come back,
    // including the underscored plugin keys.
    EXPECT_EQ(Json(encoded(proxy)), proxyAnswer());
}

TEST(SmallAnswersTest, DNSGuardListAndCredentialPasswordAreRequired) {
    // An empty list is a valid answer; only leaving out the key is a fault.
    EXPECT_EQ(decoded<DNSGuard>(R"({"dnsGuard":[]})").dnsGuard, std::vector<std::string>{});
    EXPECT_EQ(decoded<DNSGuard>(R"({"dnsGuard":["a.test","b.test"]})").dnsGuard,
              (std::vector<std::string>{"a.test", "b.test"}));
    EXPECT_EQ(faultOf<DNSGuard>("{}"), (Fault{Kind::keyNotFound, "dnsGuard"}));

    const auto credential = decoded<Credential>(R"({"username":"u","password":""})");
    EXPECT_EQ(credential.username, "u");
    // An empty password decodes as it is, while null in the same place is valueNotFound.
    EXPECT_EQ(credential.password, "");
    EXPECT_EQ(faultOf<Credential>(R"({"username":"u","password":null})"),
              (Fault{Kind::valueNotFound, "password"}));
}

}  // namespace
}  // namespace parlon::test
