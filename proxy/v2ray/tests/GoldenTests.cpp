/*
 * Compares the JSON written for a wide range of settings values with literal text. The values are
 * built with designated initialisers or sample helpers, turned into Json by written, and dumped
 * without indentation. Because whole strings are compared, a missing key, an extra key, a changed
 * order or a number written as text fails the test. It covers writing only; nothing is decoded
 * here. Small values come first and a full proxy document comes last, so a failure in a small row
 * often explains one in the document.
 */
#include <gtest/gtest.h>

#include <string>

#include "V2RaySamples.h"
#include "V2RayTestSupport.h"
#include "sorvex/Configuration.h"
#include "sorvex/FreedomOutbound.h"
#include "sorvex/ShadowsocksOutbound.h"
#include "sorvex/SocksInbound.h"

namespace sorvex::V2RaySettings::test {
namespace {

// The exact compact text, so that the order of every object's keys counts too.
TEST(V2RayGoldenTest, ValuesWriteExactlyTheseKeysInThisOrder) {
    // Kept in a variable because its row needs the same object twice: once to write it, and once
    // to splice its tag into the expected text. The tag is not set here, so the row takes whatever
    // create gave it. What the row does fix is the rest: protocol, then tag, then a mux that is
    // switched off, with no settings key.
    const auto newOutbound = Outbound::create(ProtocolType::freedom);
    // The TLS variant is the fuller one to pin down: its second outbound carries a stream with
    // network ws, security tls and both matching settings blocks. It is a local copy that can be
    // changed, which the next step relies on.
    auto document = shadowsocksDocument(true);
    // A fixed tag lets the last row be a plain literal. This has to happen before the table is
    // built, because the array initialiser calls written(document) at once and later changes to
    // the document would not reach the stored Json. The call also relies on the document having at
    // least one inbound.
    document.inbounds->front()->setTag("6F9619FF-8B86-D011-B42D-00C04FC964FF");

    const struct {
        const char* name;
        Json json;
        std::string text;
    } cases[] = {
        {"default document", written(Configuration{}), R"({"log":{"loglevel":"info"}})"},
        {"log with an access path and level none",
         written(Log{.access = "/tmp/access.log", .loglevel = Log::Level::none}),
         R"({"access":"/tmp/access.log","loglevel":"none"})"},
        {"dns with only a tag", written(DNS{.tag = "dns"}), R"({"tag":"dns"})"},
        {"dns server port as a number", written(DNS::Server{.address = "1.1.1.1", .port = 53}),
         R"({"address":"1.1.1.1","port":53,"domains":[]})"},
        {"statistics", written(Stats{}), "{}"},
        {"routing of the proxy document",
         written(
             Routing{.domainStrategy = Routing::DomainStrategy::ipIfNonMatch,
                     .rules = {Routing::Rule{
                         .type = "field", .network = Network::udpAndTCP, .outboundTag = "protocol_layer"}},
                     .balancers = {}}),
         R"({"domainStrategy":"IPIfNonMatch","rules":[{"type":"field","network":"tcp,udp","outboundTag":"protocol_layer"}],"balancers":[]})"},
        {"rule protocol as one string",
         written(Routing::Rule{.type = "field", .protocol = Routing::Rule::RuleProtocol::bittorrent}),
         R"({"type":"field","protocol":"bittorrent"})"},
        {"policy without levels", written(Policy{}),
         R"({"levels":{},"system":{"statsInboundUplink":false,"statsInboundDownlink":false}})"},
        {"policy with level 0", written(Policy{.levels = {{"0", Policy::Level{}}}}),
         R"({"levels":{"0":{"handshake":0,"connIdle":0,"uplinkOnly":0,"downlinkOnly":0,"statsUserUplink":false,"statsUserDownlink":false,"bufferSize":0}},"system":{"statsInboundUplink":false,"statsInboundDownlink":false}})"},
        {"new outbound", written(newOutbound),
         R"({"protocol":"freedom","tag":")" + newOutbound->tag() + R"(","mux":{"enabled":false}})"},
        {"mux on with concurrency", written(Outbound::Mux{.enabled = true, .concurrency = 1}),
         R"({"enabled":true,"concurrency":1})"},
        {"mux on without concurrency", written(Outbound::Mux{.enabled = true}), R"({"enabled":true})"},
        {"proxy", written(Outbound::Proxy{.tag = "transport_layer"}), R"({"tag":"transport_layer"})"},
        {"sniffing without overrides", written(Inbound::Sniffing{.enabled = false}),
         R"({"enabled":false,"destOverride":[]})"},
        {"socks settings of the proxy document",
         written(SocksInbound::Settings{.auth = SocksInbound::AuthMethod::noauth, .udp = true}),
         R"({"auth":"noauth","udp":true})"},
        {"socks account", written(SocksInbound::Account("user", "secret")),
         R"({"user":"user","pass":"secret"})"},
        {"shadowsocks server with its required keys",
         written(ShadowsocksOutbound::Server{
             .method = CryptMethod::aes256gcm, .password = "p", .ota = false, .address = "a", .port = 8388}),
         R"({"method":"aes-256-gcm","password":"p","ota":false,"address":"a","port":8388})"},
        {"freedom settings with only redirect", written(FreedomOutbound::Settings{.redirect = "a:1"}),
         R"({"redirect":"a:1"})"},
        {"ws stream without security",
         written(Stream{.network = Stream::Network::ws, .security = Stream::Security::none}),
         R"({"network":"ws","security":"none"})"},
        {"ws stream over tls",
         written(Stream{.network = Stream::Network::ws,
                        .security = Stream::Security::tls,
                        .tlsSettings = TLS{.serverName = "host", .allowInsecure = false},
                        .wsSettings = WebSocket{.path = "/p"}}),
         R"({"network":"ws","security":"tls","tlsSettings":{"serverName":"host","allowInsecure":false},"wsSettings":{"path":"/p"}})"},
        {"tcp stream holding only ws settings",
         written(Stream{.network = Stream::Network::tcp,
                        .security = Stream::Security::none,
                        .wsSettings = WebSocket{.path = ""}}),
         R"({"network":"tcp","security":"none","wsSettings":{"path":""}})"},
        {"domain socket stream",
         written(Stream{.network = Stream::Network::domainsocket,
                        .security = Stream::Security::none,
                        .dsSettings = DomainSocket{.path = "/run/s"}}),
         R"({"network":"domainsocket","security":"none","dsSettings":{"path":"/run/s"}})"},
        {"empty header set", written(HTTPHeaders{}), R"({"Pragma":""})"},
        {"header set with two hosts",
         written(HTTPHeaders{.host = std::vector<std::string>{"a.test", "b.test"}}),
         R"({"Host":["a.test","b.test"],"Pragma":""})"},
        {"header set in the order of its keys", written(fullHeaders()),
         R"({"Host":["a.example.test","b.example.test"],"User-Agent":["Mozilla/5.0"],"Accept-Encoding":["gzip, deflate"],"Content-Type":["text/html"],"Transfer-Encoding":["chunked"],"Connection":["keep-alive"],"Pragma":"no-cache"})"},
        {"web socket with a host header",
         written(WebSocket{.path = "/", .headers = HTTPHeaders{.host = std::vector<std::string>{"a"}}}),
         R"({"path":"/","headers":{"Host":["a"],"Pragma":""}})"},
        {"tcp header none", written(TCP{}), R"({"header":{"type":"none"}})"},
        {"request with an empty path", written(TCP::Header::Request{.version = "1.1", .method = "GET"}),
         R"({"version":"1.1","method":"GET","path":[],"headers":{"Pragma":""}})"},
        {"response without reason", written(TCP::Header::Response{.version = "1.1", .status = "200"}),
         R"({"version":"1.1","status":"200","headers":{"Pragma":""}})"},
        {"kcp at zero", written(KCP{}),
         R"({"mtu":0,"tti":0,"uplinkCapacity":0,"downlinkCapacity":0,"congestion":false,"readBufferSize":0,"writeBufferSize":0,"header":{"type":"none"}})"},
        {"quic", written(fullQUIC()),
         R"({"security":"chacha20-poly1305","key":"quic key","header":{"type":"dtls"}})"},
        {"http with no hosts", written(HTTP{.path = "/"}), R"({"host":[],"path":"/"})"},
        {"tls with only serverName", written(TLS{.serverName = "host"}), R"({"serverName":"host"})"},
        {"tls with no certificates",
         written(TLS{.serverName = "h", .certificates = std::vector<TLS::Certificate>{}}),
         R"({"serverName":"h","certificates":[]})"},
        {"certificate by files",
         written(TLS::Certificate{
             .usage = TLS::Certificate::Usage::verify, .certificateFile = "/c.pem", .keyFile = "/k.pem"}),
         R"({"usage":"verify","certificateFile":"/c.pem","certificate":[],"keyFile":"/k.pem","key":[]})"},
        {"sockopt",
         written(SocketOptions{
             .mark = 255, .tcpFastOpen = true, .tproxy = SocketOptions::TransportProxy::tproxy}),
         R"({"mark":255,"tcpFastOpen":true,"tproxy":"tproxy"})"},
        {"empty transport", written(Transport{}), "{}"},
        {"proxy document over tls", written(document),
         R"({"log":{"loglevel":"info"},"stats":{},)"
         R"("routing":{"domainStrategy":"IPIfNonMatch","rules":[{"type":"field","network":"tcp,udp","outboundTag":"protocol_layer"}],"balancers":[]},)"
         R"("inbounds":[{"port":"1080","listen":"127.0.0.1","protocol":"socks","tag":"6F9619FF-8B86-D011-B42D-00C04FC964FF","settings":{"auth":"noauth","udp":true}}],)"
         R"("outbounds":[{"protocol":"shadowsocks","tag":"protocol_layer","proxySettings":{"tag":"transport_layer"},"mux":{"enabled":false},)"
         R"("settings":{"servers":[{"method":"chacha20-ietf-poly1305","password":"secret","ota":true,"address":"192.0.2.10","port":8388}]}},)"
         R"({"protocol":"freedom","tag":"transport_layer","streamSettings":{"network":"ws","security":"tls","tlsSettings":{"serverName":"cdn.example.test","allowInsecure":false},"wsSettings":{"path":"/proxy"}},)"
         R"("mux":{"enabled":true,"concurrency":1},"settings":{"redirect":"192.0.2.10:8388"}}]})"},
    };
    // The Json values already exist at this point, so the loop only turns them into text and
    // compares.
    for (const auto& c : cases) {
        // The row name is added to a failure message, since the line number alone is the same for
        // every row.
        SCOPED_TRACE(c.name);
        // With no argument, dump puts no spaces or line breaks between tokens, so the expected
        // strings must be compact too. The long last row is split over several raw literals, which
        // the compiler joins into one string. There the keys of the base, such as protocol, tag
        // and mux, stand before settings, because the derived encode adds settings after calling
        // the base. Swapping those two calls would fail that row even though the JSON would mean
        // the same.
        EXPECT_EQ(c.json.dump(), c.text);
    }
}

}  // namespace
}  // namespace sorvex::V2RaySettings::test
