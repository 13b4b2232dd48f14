/*
 * Drives a real wireguard-go in the bed's client namespace through its control socket, to show
 * that the codec's requests and parsing fit the program itself. The steps depend on one another:
 * configure the keys and peer, bring the link up with an address and route, send traffic, then
 * read the handshake back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpertool/tunnels/UapiCodec.h"
#include "helpertool/tunnels/UapiSocket.h"
#include "testbed/NetworkBed.h"

namespace {

using namespace helpertool::tunnels;
using testbed::NetworkBed;

// The request the helper builds configures a real wireguard-go: it answers errno=0, takes the
// helper's mark, and after a ping through the tunnel its get answer reports the handshake.
TEST(UapiSystem, SetRequestConfiguresWireguardGoAndGetSeesTheHandshake) {
    auto made = NetworkBed::create("e11u", {.wireguardServer = true, .openvpnServer = false});
    ASSERT_TRUE(made.has_value()) << made.error();
    auto& bed = **made;
    const auto iface = bed.newWireguardInterface('c');
    const auto pid = bed.startWireguardGo(bed.client(), iface);
    ASSERT_TRUE(pid.has_value()) << pid.error();

    const UapiConfiguration configuration{
        .privateKey = pelorin::PrivateKey(*pelorin::BaseKey::fromBase64(bed.wireguardClientPrivateKey())),
        .listenPort = std::nullopt,
        .peers = {UapiPeer{.publicKey = *pelorin::BaseKey::fromBase64(bed.wireguardServerPublicKey()),
                           .presharedKey = std::nullopt,
                           .endpoint = bed.wireguardEndpoint(),
                           .persistentKeepAlive = 25,
                           .allowedIPs = {*helpertool::parseCIDR("0.0.0.0/0"), *helpertool::parseCIDR("::/0")}}}};
    std::string request = uapiSetRequest(configuration);
    const auto set = uapiExchange(uapiSocketPath(iface), request);
    // Wiped before the first assertion, because a failing ASSERT returns from the test and would
    // skip it; the request holds the private key.
    wipeText(request);
    ASSERT_TRUE(set.has_value()) << set.error();
    // A set answer ends with an errno line just as a get answer does, so the same parser reads it.
    EXPECT_EQ(parseUapiGetAnswer(*set).error, 0);

    // The link has to be up before the route is added, as the kernel refuses a route through a
    // link that is down. Only the tunnel's own subnet is routed, which leaves the encrypted
    // packets to the server on their normal path.
    for (const auto& step : std::vector<std::vector<std::string>>{
             {"address", "add", NetworkBed::kWireguardClientAddress, "dev", iface},
             {"link", "set", "dev", iface, "mtu", "1420", "up"},
             {"route", "add", "10.201.0.0/24", "dev", iface}}) {
        ASSERT_TRUE(bed.client().ip(step).has_value()) << step.back();
    }
    // A reply can come only after the handshake, so the time read below must be above 0.
    EXPECT_TRUE(bed.run(bed.client(), {"ping", "-c", "1", "-W", "2", NetworkBed::kWireguardServerAddress}).has_value());

    auto answer = uapiExchange(uapiSocketPath(iface), "get=1\n\n");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const auto state = parseUapiGetAnswer(*answer);
    EXPECT_NE(answer->find("fwmark=51820\n"), std::string::npos);
    // Parsing and the search for the mark come first, since both need the text that is wiped here.
    wipeText(*answer);
    EXPECT_EQ(state.error, 0);
    EXPECT_GT(state.lastHandshakeSeconds, 0);
}

}  // namespace
