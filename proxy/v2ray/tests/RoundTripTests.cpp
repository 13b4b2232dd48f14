#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "V2RaySamples.h"
#include "V2RayTestSupport.h"

namespace sorvex::V2RaySettings::test {
namespace {

struct RoundTrip {
    std::string name;
    Json json;
    Reader read;
};

template <class T>
RoundTrip roundTrip(std::string name, const T& value) {
    return RoundTrip{std::move(name), written(value), reader<T>()};
}

// What a value writes reads back as a value that writes the same text, keys in the same order.
TEST(V2RayRoundTripTest, EveryValueReadsBackAsWhatItWrote) {
    const CertificateLines lines{
        .certificate = {"-----BEGIN CERTIFICATE-----", "MIIB", "-----END CERTIFICATE-----"},
        .key = {"-----BEGIN PRIVATE KEY-----", "MIGH", "-----END PRIVATE KEY-----"}};
    const std::string folder = "/run/tavrin";
    const RoundTrip cases[] = {
        roundTrip("log", fullLog(folder)),
        roundTrip("api", fullAPI()),
        roundTrip("dns", fullDNS()),
        roundTrip("policy", fullPolicy()),
        roundTrip("routing", fullRouting()),
        roundTrip("transport", fullTransport(folder)),
        roundTrip("tls", fullTLS(lines)),
        roundTrip("web socket with headers", WebSocket{.path = "/ws", .headers = fullHeaders()}),
        roundTrip("every network's stream", streamOutbounds(folder, lines)),
        roundTrip("socks inbound", fullSocksInbound()),
        roundTrip("shadowsocks inbound", fullShadowsocksInbound()),
        roundTrip("freedom outbound", fullFreedomOutbound()),
        roundTrip("socks outbound", fullSocksOutbound()),
        roundTrip("shadowsocks outbound", std::static_pointer_cast<ShadowsocksOutbound>(
                                              shadowsocksDocument(true).outbounds->front())),
        roundTrip("every cipher",
                  ShadowsocksOutbound::Settings{
                      .servers =
                          [] {
                              std::vector<ShadowsocksOutbound::Server> servers;
                              for (const CryptMethod method : platform::allCases<CryptMethod>()) {
                                  servers.push_back(
                                      {.method = method, .password = "p", .address = "a", .port = 1});
                              }
                              return servers;
                          }()}),
        roundTrip("document without inbounds and outbounds",
                  [&] {
                      Configuration document = sectionsDocument(folder);
                      document.transport = fullTransport(folder);
                      document.inbounds.reset();
                      document.outbounds.reset();
                      return document;
                  }()),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = c.read(c.json.dump());
        ASSERT_TRUE(std::holds_alternative<Json>(outcome)) << show(outcome);
        EXPECT_EQ(std::get<Json>(outcome).dump(), c.json.dump());
    }
}

}  // namespace
}  // namespace sorvex::V2RaySettings::test
