/*
 * Checks the value types that describe a VPN server, its protocol and its configuration. Server
 * info is encoded to JSON, decoded from it and described as text; protocols are mapped from raw
 * strings; and the builder turns a configuration into an IKEv2 protocol object. The expected texts
 * and raw values are compared exactly, so renaming a key or reordering fields makes these tests
 * fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "partola/IKEv2Builder.h"
#include "partola/VPNConfiguration.h"
#include "partola/VPNProtocol.h"
#include "partola/VPNServerInfo.h"
#include "platform/describe/Describe.h"
#include "platform/json/Json.h"

namespace partola {
namespace {

TEST(VPNServerInfoTest, MadeWithTheRequiredValuesOnlyEncodesEveryKeyInOrderWithEmptyValues) {
    // Fields not named here take their defaults, which are present but empty. They are therefore
    // encoded as "" or [] instead of being left out.
    const VPNServerInfo info{.username = "user", .password = "pass", .port = 51820};

    const auto encoded = platform::json::encodeString(info);

    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(*encoded,
              R"({"username":"user","password":"pass","addresses":[],"config":"","dns":[],"dnsGuard":[],)"
              R"("ipv4":"","endpoint":"","publicKey":"","address":"","port":51820})");
}

// Username, password and port must be present with the right type. Other keys may be missing, but
// one that is present with the wrong type still fails the whole decoding.
TEST(VPNServerInfoTest, DecodingNeedsTheRequiredKeysAndLeavesMissingOptionalKeysAbsent) {
    const struct {
        const char* name;
        std::string document;
        bool decodes;
    } cases[] = {
        {.name = "all keys",
         .document = R"({"username":"u","password":"p","port":1,"addresses":["a"],"config":"c","dns":["d"],)"
                     R"("dnsGuard":["g"],"ipv4":"i","endpoint":"e","publicKey":"k","address":"t"})",
         .decodes = true},
        {.name = "required keys only", .document = R"({"username":"u","password":"p","port":1})", .decodes = true},
        {.name = "no port", .document = R"({"username":"u","password":"p"})", .decodes = false},
        {.name = "port as text", .document = R"({"username":"u","password":"p","port":"1"})", .decodes = false},
        {.name = "mistyped optional", .document = R"({"username":"u","password":"p","port":1,"dns":"d"})",
         .decodes = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = platform::json::decode<VPNServerInfo>(c.document);
        EXPECT_EQ(decoded.has_value(), c.decodes);
    }

    // A key missing from the document decodes to an absent value, not to the empty default that a
    // directly constructed object gets.
    const auto sparse = platform::json::decode<VPNServerInfo>(std::string(R"({"username":"u","password":"p","port":1})"));
    ASSERT_TRUE(sparse.has_value());
    EXPECT_FALSE(sparse->dnsGuard.has_value());
    EXPECT_FALSE(sparse->addresses.has_value());
    EXPECT_FALSE(sparse->config.has_value());
    // Relies on the document with all keys staying first in the table.
    const auto full = platform::json::decode<VPNServerInfo>(cases[0].document);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->dnsGuard, std::vector<std::string>{"g"});
    EXPECT_EQ(full->port, 1);
}

TEST(VPNServerInfoTest, TextFormLeavesOutThePasswordAndTheConfiguration) {
    const VPNServerInfo info{
        .username = "user", .password = "SENTINEL-PASSWORD", .config = "SENTINEL-CONFIG", .endpoint = "192.0.2.1"};

    const auto text = platform::describe(info);

    // Both hidden values contain "SENTINEL", so one search covers the password and the
    // configuration. The endpoint check below shows that the text was not simply empty.
    EXPECT_EQ(text.find("SENTINEL"), std::string::npos) << text;
    EXPECT_NE(text.find("192.0.2.1"), std::string::npos) << text;
}

// Raw strings differ from the enumerator names: "ipsec" gives ikev2 and "wg" gives wireguard,
// while "ikev2" and "wireguard" give nothing. Matching is case-sensitive, so "IPSEC" is refused.
TEST(VPNProtocolTest, RawValuesAreExactAndCasesComeInDeclarationOrder) {
    const struct {
        const char* raw;
        std::optional<VPNProtocol> protocol;
    } cases[] = {
        {"udp", VPNProtocol::udp},   {"tcp", VPNProtocol::tcp}, {"ipsec", VPNProtocol::ikev2},
        {"wg", VPNProtocol::wireguard}, {"IPSEC", std::nullopt}, {"ikev2", std::nullopt},
        {"wireguard", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::fromRaw<VPNProtocol>(c.raw), c.protocol) << c.raw;
    }
    // Copied into a vector so that both the members and their order can be compared at once.
    const auto all = platform::allCases<VPNProtocol>();
    EXPECT_EQ(std::vector(all.begin(), all.end()),
              (std::vector{VPNProtocol::udp, VPNProtocol::tcp, VPNProtocol::ikev2, VPNProtocol::wireguard}));
}

TEST(IKEv2BuilderTest, ManualPasswordResolvesTheServerAddressAndKeepsTheHostAsRemoteIdentifier) {
    const struct {
        const char* host;
        const char* serverAddress;
    } cases[] = {
        {.host = "vpn.example.invalid", .serverAddress = "vpn.example.invalid"},  // not resolved: kept
        {.host = "localhost", .serverAddress = "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto protocol = buildIKEv2Protocol(VPNConfiguration::manualPasswordIKEv2("alice", c.host));

        ASSERT_NE(protocol, nullptr);
        EXPECT_EQ(protocol->serverAddress, c.serverAddress);
        EXPECT_EQ(protocol->remoteIdentifier, c.host);
        EXPECT_EQ(protocol->localIdentifier, "alice");
        EXPECT_TRUE(protocol->useExtendedAuthentication);
        // With a manual password the user name appears as the local identifier alone; username and
        // password reference stay absent.
        EXPECT_FALSE(protocol->username.has_value());
        EXPECT_FALSE(protocol->passwordReference.has_value());
        EXPECT_EQ(protocol->authenticationMethod, 0);
    }
}

// Unlike the manual form, this one performs no lookup, so "localhost" stays as it is in both
// fields. The user name is set as username and as local identifier.
TEST(IKEv2BuilderTest, PasswordReferenceKeepsTheAddressUnresolvedAndCarriesTheReference) {
    const std::vector<std::uint8_t> reference{0x72, 0x65, 0x66};

    const auto protocol =
        buildIKEv2Protocol(VPNConfiguration::passwordReferenceIKEv2(reference, "alice", "localhost"));

    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->serverAddress, "localhost");
    EXPECT_EQ(protocol->remoteIdentifier, "localhost");
    EXPECT_EQ(protocol->username, "alice");
    EXPECT_EQ(protocol->localIdentifier, "alice");
    EXPECT_EQ(protocol->passwordReference, reference);
    EXPECT_EQ(protocol->authenticationMethod, 1);
    EXPECT_TRUE(protocol->useExtendedAuthentication);
}

TEST(IKEv2BuilderTest, CustomGivesBackTheVeryObject) {
    const auto prepared = platform::IKEv2Protocol::create();
    prepared->serverAddress = "192.0.2.7";

    // Compares pointers: a custom protocol is passed through as the same object, so later changes
    // to it are seen by both holders.
    EXPECT_EQ(buildIKEv2Protocol(VPNConfiguration::custom(prepared)), prepared);
}

}  // namespace
}  // namespace partola
