/*
 * Checks the JSON form, the decoding rules and the masked descriptions of the WireGuard payloads.
 * The tests start from a peer and a configuration with every optional field set, encode them, and
 * remove or replace one thing to reach an edge case. Refusals are checked only as failures; the
 * error texts are not compared.
 */
#include <gtest/gtest.h>

#include "helper/protocol/WireguardPayload.h"

namespace {

using helper::protocol::MLWireguardConfiguration;
using helper::protocol::MLWireguardPeer;
using Json = nlohmann::ordered_json;

// The two keys differ, so the masking test can search for each one on its own and the literal
// comparison would show them swapped.
constexpr const char* kPrivateKey = "cHTsaaE7SS2nXAqbl2rhrErwAC6kreTmUFAaSAEcXW2=";
constexpr const char* kPresharedKey = "cHJlc2hhcmVkLWtleS1zaG91bGQtbmV2ZXItYmUtc2Vlbg==";

// Every optional is set, and the keep-alive is not the default 0, so a field lost on the way is
// noticed.
MLWireguardPeer fullPeer() {
    return {.publicKey = "cHVibGlj",
            .allowedIPs = std::vector<std::string>{"0.0.0.0/0", "::/0"},
            .endpoint = "203.0.113.7:51820",
            .persistentKeepAlive = 25,
            .presharedKey = kPresharedKey};
}

MLWireguardConfiguration fullConfiguration() {
    return {.privateKey = kPrivateKey,
            .listenPort = "51821",
            .fwMark = "51820",
            .peers = std::vector<MLWireguardPeer>{fullPeer()},
            .address = "10.64.0.2/32",
            .dns = std::vector<std::string>{"10.64.0.1"}};
}

// Takes the object by value, so the caller's copy stays whole and calls can be nested. Erasing a
// key that is not there changes nothing, so a misspelt name would leave the object complete.
Json without(Json object, const std::string& key) {
    object.erase(key);
    return object;
}

// Compares the dumped text rather than parsed values, so a changed key order fails, as does a
// keep-alive written as a string.
TEST(WireguardPayload, EncodesClassFirstAndKeysInTableOrder) {
    EXPECT_EQ(helper::protocol::encode(fullConfiguration()).dump(),
              std::string(R"({"$class":"MLWireguardConfiguration","privateKey":")") + kPrivateKey +
                  R"(","listenPort":"51821","fwMark":"51820","peers":[{"$class":"MLWireguardPeer","publicKey":"cHVibGlj",)"
                  R"("allowedIPs":["0.0.0.0/0","::/0"],"endpoint":"203.0.113.7:51820","persistentKeepAlive":25,)"
                  R"("presharedKey":")" + kPresharedKey + R"("}],"address":"10.64.0.2/32","dns":["10.64.0.1"]})");
}

TEST(WireguardPayload, PeerEdgeCases) {
    struct Case {
        const char* name;
        Json object;
        bool decodes;
        std::uint16_t keepAlive;
        bool hasPresharedKey;
    };
    auto keepAlive65535 = helper::protocol::encode(fullPeer());
    // The largest value that fits in 16 bits; it must come through unchanged.
    keepAlive65535["persistentKeepAlive"] = 65535;
    auto keepAliveWrapped = helper::protocol::encode(fullPeer());
    // 65541 is 0x10005, one bit above the 16 that are kept, so 5 remains.
    keepAliveWrapped["persistentKeepAlive"] = 65536 + 5;
    auto noPreshared = fullPeer();
    // Reset before encoding, so the key is missing from the object rather than null.
    noPreshared.presharedKey.reset();
    auto wrongType = helper::protocol::encode(fullPeer());
    wrongType["endpoint"] = 5;
    auto otherClass = helper::protocol::encode(fullPeer());
    // The fields stay valid, so only the class test can refuse this object.
    otherClass["$class"] = "NSString";
    // In rows that must not decode, `keepAlive` and `hasPresharedKey` are placeholders: the loop
    // moves on before reading them.
    const Case cases[] = {
        {.name = "keep-alive 65535", .object = keepAlive65535, .decodes = true, .keepAlive = 65535, .hasPresharedKey = true},
        {.name = "keep-alive 65536+5 keeps its low bits", .object = keepAliveWrapped, .decodes = true, .keepAlive = 5,
         .hasPresharedKey = true},
        {.name = "absent preshared key stays absent", .object = helper::protocol::encode(noPreshared), .decodes = true,
         .keepAlive = 25, .hasPresharedKey = false},
        {.name = "no keep-alive is 0", .object = without(helper::protocol::encode(fullPeer()), "persistentKeepAlive"),
         .decodes = true, .keepAlive = 0, .hasPresharedKey = true},
        {.name = "no endpoint", .object = without(helper::protocol::encode(fullPeer()), "endpoint"), .decodes = false,
         .keepAlive = 0, .hasPresharedKey = false},
        {.name = "no allowedIPs", .object = without(helper::protocol::encode(fullPeer()), "allowedIPs"),
         .decodes = false, .keepAlive = 0, .hasPresharedKey = false},
        {.name = "no publicKey", .object = without(helper::protocol::encode(fullPeer()), "publicKey"), .decodes = false,
         .keepAlive = 0, .hasPresharedKey = false},
        {.name = "a field of the wrong type", .object = wrongType, .decodes = false, .keepAlive = 0,
         .hasPresharedKey = false},
        {.name = "an unknown class", .object = otherClass, .decodes = false, .keepAlive = 0, .hasPresharedKey = false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto peer = helper::protocol::decodePeer(row.object);
        // An assertion rather than an expectation: a row that decodes against its forecast must
        // not go on to the field checks.
        ASSERT_EQ(peer.has_value(), row.decodes);
        if (!peer) continue;
        EXPECT_EQ(peer->persistentKeepAlive, row.keepAlive);
        EXPECT_EQ(peer->presharedKey.has_value(), row.hasPresharedKey);
    }
}

TEST(WireguardPayload, ConfigurationEdgeCases) {
    const Json full = helper::protocol::encode(fullConfiguration());
    auto badPeer = full;
    // Changes the peer nested in this copy; `full` keeps its endpoint for the other rows.
    badPeer["peers"][0].erase("endpoint");
    auto otherClass = full;
    // The peer's class is a known name, but not the one this decoder accepts.
    otherClass["$class"] = "MLWireguardPeer";
    struct Case {
        const char* name;
        Json object;
        bool decodes;
    };
    // The second row is used again by index after the loop, so a row added above it would change
    // what that check reads.
    const Case cases[] = {
        {.name = "everything", .object = full, .decodes = true},
        {.name = "no listenPort, fwMark, peers or dns",
         .object = without(without(without(without(full, "listenPort"), "fwMark"), "peers"), "dns"), .decodes = true},
        {.name = "no address", .object = without(full, "address"), .decodes = false},
        {.name = "no privateKey", .object = without(full, "privateKey"), .decodes = false},
        {.name = "a peer that does not decode", .object = badPeer, .decodes = false},
        {.name = "an unknown class", .object = otherClass, .decodes = false},
        {.name = "not an object", .object = Json::array(), .decodes = false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(helper::protocol::decodeConfiguration(row.object).has_value(), row.decodes);
    }
    const auto sparse = helper::protocol::decodeConfiguration(cases[1].object);
    ASSERT_TRUE(sparse.has_value());
    // The condition is false only when all four are unset, so one that decoded to an empty value
    // would fail here.
    EXPECT_FALSE(sparse->listenPort || sparse->fwMark || sparse->peers || sparse->dns);
}

TEST(WireguardPayload, RoundTripKeepsEveryField) {
    const auto decoded = helper::protocol::decodeConfiguration(helper::protocol::encode(fullConfiguration()));
    ASSERT_TRUE(decoded.has_value());
    // Compares the encoded forms, in which a field dropped by the decoder shows up as a missing
    // key. A field dropped by the encoder would be missing on both sides; the literal comparison
    // above catches that.
    EXPECT_EQ(helper::protocol::encode(*decoded), helper::protocol::encode(fullConfiguration()));
}

TEST(WireguardPayload, DescriptionsHoldNoKey) {
    const auto text = fullConfiguration().description();
    // The private key belongs to the configuration and the preshared key to its peer, so both
    // descriptions are covered by this one text.
    EXPECT_EQ(text.find(kPrivateKey), std::string::npos);
    EXPECT_EQ(text.find(kPresharedKey), std::string::npos);
    EXPECT_NE(text.find(" privateKey: <masked>\n"), std::string::npos);
    // No newline is expected here, since a peer's text ends with this line and the closing bracket
    // follows.
    EXPECT_NE(text.find(" presharedKey: Optional(<masked>)"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    auto peer = fullPeer();
    peer.presharedKey.reset();
    // An unset key reads as nil, not as a masked value.
    EXPECT_NE(peer.description().find(" presharedKey: nil"), std::string::npos);
}

}  // namespace
