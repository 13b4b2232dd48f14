#include "V2RaySamples.h"

#include <sstream>
#include <stdexcept>

#include "platform/json/Json.h"

namespace sorvex::V2RaySettings::test {
namespace {

// Reads one object of a class that only reading makes; the samples are well formed.
template <class T>
std::shared_ptr<T> readSample(const char* text) {
    auto value = platform::json::decode<std::shared_ptr<T>>(std::string_view(text));
    if (!value) throw std::logic_error("sample does not read: " + value.error().description());
    return *value;
}

std::shared_ptr<FreedomOutbound> redirecting(const std::string& tag, Stream stream) {
    auto outbound = FreedomOutbound::create(FreedomOutbound::Settings{.redirect = "127.0.0.1:9"});
    outbound->setTag(tag);
    outbound->setStreamSettings(std::move(stream));
    return outbound;
}

}  // namespace

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Log fullLog(const std::string& folder) {
    return Log{
        .access = folder + "/access.log", .error = folder + "/error.log", .loglevel = Log::Level::warning};
}

API fullAPI() {
    return API{
        .tag = "api",
        .services = {API::Service::handlerService, API::Service::loggerService, API::Service::statsService}};
}

DNS fullDNS() {
    return DNS{
        .hosts = std::map<std::string, std::string>{{"example.test", "127.0.0.1"}},
        .servers = std::vector{DNS::Server{.address = "127.0.0.1", .port = 53, .domains = {"example.test"}}},
        .clientIP = "10.0.0.1",
        .tag = "dns",
    };
}

Policy fullPolicy() {
    return Policy{
        .levels = {{"0", Policy::Level{.handshake = 4,
                                       .connIdle = 300,
                                       .uplinkOnly = 2,
                                       .downlinkOnly = 5,
                                       .statsUserUplink = true,
                                       .statsUserDownlink = false,
                                       .bufferSize = 512}}},
        .system = Policy::System{.statsInboundUplink = true, .statsInboundDownlink = true},
    };
}

Routing fullRouting() {
    return Routing{
        .domainStrategy = Routing::DomainStrategy::ipOnDemand,
        .rules = {Routing::Rule{
            .type = "field",
            .domain = std::vector<std::string>{"example.test"},
            .ip = std::vector<std::string>{"10.0.0.0/8"},
            .port = "80,443",
            .network = Network::udpAndTCP,
            .source = std::vector<std::string>{"127.0.0.1"},
            .user = std::vector<std::string>{"user@example.test"},
            .inboundTag = std::vector<std::string>{"local"},
            .protocol = Routing::Rule::RuleProtocol::bittorrent,
            .attrs = "attrs[':method'] == 'GET'",
            .outboundTag = "direct",
            .balancerTag = "pool",
        }},
        .balancers = {Routing::Balancer{.tag = "pool", .selector = {"direct"}}},
    };
}

HTTPHeaders fullHeaders() {
    return HTTPHeaders{
        .contentType = std::vector<std::string>{"text/html"},
        .transferEncoding = std::vector<std::string>{"chunked"},
        .host = std::vector<std::string>{"a.example.test", "b.example.test"},
        .userAgent = std::vector<std::string>{"Mozilla/5.0"},
        .acceptEncoding = std::vector<std::string>{"gzip, deflate"},
        .connection = std::vector<std::string>{"keep-alive"},
        .pragma = "no-cache",
    };
}

TCP fullTCP() {
    return TCP{.header = TCP::Header{
                   .type = TCP::Header::HeaderType::http,
                   .request = TCP::Header::Request{.version = "1.1",
                                                   .method = "GET",
                                                   .path = {"/", "/index.html"},
                                                   .headers = fullHeaders()},
                   .response =
                       TCP::Header::Response{
                           .version = "1.1", .status = "200", .reason = "OK", .headers = fullHeaders()},
               }};
}

KCP fullKCP() {
    return KCP{.mtu = 1350,
               .tti = 50,
               .uplinkCapacity = 5,
               .downlinkCapacity = 20,
               .congestion = true,
               .readBufferSize = 2,
               .writeBufferSize = 2,
               .header = KCP::Header{.type = KCP::Header::HeaderType::wechatVideo}};
}

QUIC fullQUIC() {
    return QUIC{.security = QUIC::Security::chacha20Poly1305,
                .key = "quic key",
                .header = QUIC::Header{.type = QUIC::Header::HeaderType::dtls}};
}

WebSocket plainWebSocket() { return WebSocket{.path = "/ws"}; }

HTTP fullHTTP() { return HTTP{.host = {"a.example.test", "b.example.test"}, .path = "/h2"}; }

DomainSocket domainSocket(const std::string& folder) { return DomainSocket{.path = folder + "/core.sock"}; }

TLS fullTLS(const CertificateLines& lines) {
    return TLS{
        .serverName = "a.example.test",
        .allowInsecure = false,
        .alpn = std::vector<std::string>{"h2", "http/1.1"},
        .certificates = std::vector{TLS::Certificate{.usage = TLS::Certificate::Usage::encipherment,
                                                     .certificateFile = "",
                                                     .certificate = lines.certificate,
                                                     .keyFile = "",
                                                     .key = lines.key}},
        .disableSystemRoot = true,
    };
}

Transport fullTransport(const std::string& folder) {
    return Transport{
        .tcpSettings = fullTCP(),
        .kcpSettings = fullKCP(),
        .wsSettings = plainWebSocket(),
        .httpSettings = fullHTTP(),
        .dsSettings = domainSocket(folder),
        .quicSettings = fullQUIC(),
    };
}

std::shared_ptr<SocksInbound> fullSocksInbound() {
    auto inbound = SocksInbound::create(
        SocksInbound::Settings{
            .auth = SocksInbound::AuthMethod::password,
            .accounts = std::vector{SocksInbound::Account("user", "secret")},
            .udp = true,
            .ip = "127.0.0.1",
            .userLevel = 0,
        },
        "1080");
    inbound->setListen("127.0.0.1");
    inbound->setTag("local");
    inbound->setSniffing(Inbound::Sniffing{.enabled = true,
                                           .destOverride = {Inbound::Sniffing::DestinationOverrride::http,
                                                            Inbound::Sniffing::DestinationOverrride::tls}});
    inbound->setAllocate(Inbound::Allocate(Inbound::Allocate::Strategy::always, 5, 3));
    return inbound;
}

std::shared_ptr<ShadowsocksInbound> fullShadowsocksInbound() {
    return readSample<ShadowsocksInbound>(R"({"port":"8388","listen":"127.0.0.1","protocol":"shadowsocks",
        "tag":"shadowsocks-in","settings":{"email":"user@example.test","method":"aes-256-gcm",
        "password":"secret","level":0,"ota":false,"network":"tcp,udp"}})");
}

std::shared_ptr<SocksOutbound> fullSocksOutbound() {
    return readSample<SocksOutbound>(R"({"sendThrough":"0.0.0.0","protocol":"socks","tag":"upstream",
        "proxySettings":{"tag":"direct"},"mux":{"enabled":true,"concurrency":8},
        "settings":{"servers":[{"address":"127.0.0.1","port":1081,
        "users":[{"user":"user","pass":"secret","level":0}]}]}})");
}

std::shared_ptr<FreedomOutbound> fullFreedomOutbound() {
    auto outbound = FreedomOutbound::create(FreedomOutbound::Settings{
        .domainStrategy = FreedomOutbound::DomainStrategy::useIP,
        .redirect = "127.0.0.1:9",
        .userLevel = 0,
    });
    outbound->setTag("direct");
    outbound->setSendThrough("0.0.0.0");
    return outbound;
}

std::vector<std::shared_ptr<FreedomOutbound>> streamOutbounds(const std::string& folder,
                                                              const CertificateLines& lines) {
    using Network = Stream::Network;
    using Security = Stream::Security;
    return {
        redirecting("tcp", Stream{.network = Network::tcp,
                                  .security = Security::none,
                                  .tcpSettings = fullTCP(),
                                  .sockopt = SocketOptions{.mark = 0,
                                                           .tcpFastOpen = true,
                                                           .tproxy = SocketOptions::TransportProxy::off}}),
        redirecting("kcp",
                    Stream{.network = Network::kcp, .security = Security::none, .kcpSettings = fullKCP()}),
        redirecting("quic",
                    Stream{.network = Network::quic, .security = Security::none, .quicSettings = fullQUIC()}),
        redirecting("http", Stream{.network = Network::http,
                                   .security = Security::tls,
                                   .tlsSettings = fullTLS(lines),
                                   .httpSettings = fullHTTP()}),
        redirecting("domainsocket", Stream{.network = Network::domainsocket,
                                           .security = Security::none,
                                           .dsSettings = domainSocket(folder)}),
        redirecting("ws", Stream{.network = Network::ws,
                                 .security = Security::tls,
                                 .tlsSettings = TLS{.serverName = "a.example.test", .allowInsecure = false},
                                 .wsSettings = plainWebSocket()}),
    };
}

Configuration sectionsDocument(const std::string& folder) {
    Configuration document;
    document.log = fullLog(folder);
    document.api = fullAPI();
    document.dns = fullDNS();
    document.stats = Stats{};
    document.routing = fullRouting();
    document.policy = fullPolicy();
    document.inbounds = std::vector<std::shared_ptr<Inbound>>{fullSocksInbound(), fullShadowsocksInbound()};
    document.outbounds = std::vector<std::shared_ptr<Outbound>>{fullFreedomOutbound(), fullSocksOutbound()};
    return document;
}

Configuration transportsDocument(const std::string& folder, const CertificateLines& lines) {
    Configuration document;
    const auto outbounds = streamOutbounds(folder, lines);
    document.outbounds = std::vector<std::shared_ptr<Outbound>>(outbounds.begin(), outbounds.end());
    document.transport = fullTransport(folder);
    return document;
}

Configuration shadowsocksDocument(bool tls) {
    const std::string host = "192.0.2.10";
    const std::uint16_t port = 8388;

    auto freedom =
        FreedomOutbound::create(FreedomOutbound::Settings{.redirect = host + ":" + std::to_string(port)});
    freedom->setTag("transport_layer");
    freedom->setMux(Outbound::Mux{.enabled = true, .concurrency = 1});
    if (tls) {
        freedom->setStreamSettings(
            Stream{.network = Stream::Network::ws,
                   .security = Stream::Security::tls,
                   .tlsSettings = TLS{.serverName = "cdn.example.test", .allowInsecure = false},
                   .wsSettings = WebSocket{.path = "/proxy"}});
    }

    auto shadowsocks = ShadowsocksOutbound::create();
    shadowsocks->setTag("protocol_layer");
    shadowsocks->setSettings(ShadowsocksOutbound::Settings{.servers = {ShadowsocksOutbound::Server{
                                                               .method = CryptMethod::chacha20ietfpoly1305,
                                                               .password = "secret",
                                                               .ota = true,
                                                               .address = host,
                                                               .port = port,
                                                           }}});
    shadowsocks->setProxySettings(Outbound::Proxy{.tag = "transport_layer"});

    auto socks = SocksInbound::create(
        SocksInbound::Settings{.auth = SocksInbound::AuthMethod::noauth, .udp = true}, "1080");
    socks->setListen("127.0.0.1");

    Configuration document;
    document.stats = Stats{};
    document.routing = Routing{
        .domainStrategy = Routing::DomainStrategy::ipIfNonMatch,
        .rules = {Routing::Rule{
            .type = "field", .network = Network::udpAndTCP, .outboundTag = "protocol_layer"}},
        .balancers = {},
    };
    document.inbounds = std::vector<std::shared_ptr<Inbound>>{socks};
    document.outbounds = std::vector<std::shared_ptr<Outbound>>{shadowsocks, freedom};
    return document;
}

}  // namespace sorvex::V2RaySettings::test
