#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "V2RayTestSupport.h"
#include "sorvex/Configuration.h"
#include "sorvex/FreedomOutbound.h"
#include "sorvex/ShadowsocksInbound.h"
#include "sorvex/ShadowsocksOutbound.h"
#include "sorvex/SocksInbound.h"
#include "sorvex/SocksOutbound.h"

namespace sorvex::V2RaySettings::test {
namespace {

Outcome rewritten(const char* json) { return Json::parse(json); }
Outcome fails(Kind kind, std::string path) { return Failure{kind, std::move(path)}; }

// A configuration whose second outbound carries the given stream.
std::string documentWithStream(const std::string& stream) {
    return R"({"log":{"loglevel":"info"},"outbounds":[
        {"protocol":"freedom","tag":"a","mux":{"enabled":false}},
        {"protocol":"freedom","tag":"b","mux":{"enabled":false},"streamSettings":)" +
           stream + "}]}";
}

struct PresenceCase {
    const char* name;
    Reader read;
    std::string document;
    Outcome outcome;
};

void PrintTo(const PresenceCase& c, std::ostream* out) { *out << c.name << ": " << c.document; }

// "sockopt without tproxy" → "SockoptWithoutTproxy".
std::string caseName(const testing::TestParamInfo<PresenceCase>& info) {
    std::string name;
    bool upper = true;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p);
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

class V2RayPresenceTest : public testing::TestWithParam<PresenceCase> {};

TEST_P(V2RayPresenceTest, ReadsAndWritesAgainOrNamesTheFaultyKey) {
    const PresenceCase& c = GetParam();
    const Outcome outcome = c.read(c.document);
    if (const auto* expected = std::get_if<Json>(&c.outcome)) {
        ASSERT_TRUE(std::holds_alternative<Json>(outcome)) << show(outcome);
        EXPECT_TRUE(sameJSON(std::get<Json>(outcome), *expected))
            << std::get<Json>(outcome).dump() << " != " << expected->dump();
    } else {
        EXPECT_EQ(show(outcome), show(c.outcome));
    }
}

const PresenceCase kRequiredMembers[] = {
    {"mux without enabled", reader<Outbound::Mux>(), "{}", fails(Kind::keyNotFound, "enabled")},
    {"mux with enabled null", reader<Outbound::Mux>(), R"({"enabled":null})",
     fails(Kind::valueNotFound, "enabled")},
    {"proxy without tag", reader<Outbound::Proxy>(), "{}", fails(Kind::keyNotFound, "tag")},
    {"routing without balancers", reader<Routing>(), R"({"domainStrategy":"AsIs","rules":[]})",
     fails(Kind::keyNotFound, "balancers")},
    {"level without bufferSize", reader<Policy>(),
     R"({"levels":{"0":{"handshake":4,"connIdle":300,"uplinkOnly":2,"downlinkOnly":5,
         "statsUserUplink":true,"statsUserDownlink":true}},
         "system":{"statsInboundUplink":false,"statsInboundDownlink":false}})",
     fails(Kind::keyNotFound, "levels.0.bufferSize")},
    {"system with one switch", reader<Policy>(), R"({"levels":{},"system":{"statsInboundUplink":false}})",
     fails(Kind::keyNotFound, "system.statsInboundDownlink")},
    {"api without services", reader<API>(), R"({"tag":"api"})", fails(Kind::keyNotFound, "services")},
    {"dns server without port", reader<DNS>(),
     R"({"tag":"dns","servers":[{"address":"1.1.1.1","domains":[]}]})",
     fails(Kind::keyNotFound, "servers[0].port")},
    {"header set without Pragma", reader<HTTPHeaders>(),
     R"({"Host":["a"],"User-Agent":["b"],"Accept-Encoding":["c"],"Content-Type":["d"],
         "Transfer-Encoding":["e"],"Connection":["f"]})",
     fails(Kind::keyNotFound, "Pragma")},
    {"header set keyed by field names", reader<HTTPHeaders>(), R"({"userAgent":["b"],"pragma":""})",
     fails(Kind::keyNotFound, "Pragma")},
    {"stream without security", reader<Stream>(), R"({"network":"ws"})",
     fails(Kind::keyNotFound, "security")},
    {"sockopt without tproxy fails the document", reader<Configuration>(),
     documentWithStream(R"({"network":"tcp","security":"none","sockopt":{"mark":1,"tcpFastOpen":true}})"),
     fails(Kind::keyNotFound, "outbounds[1].streamSettings.sockopt.tproxy")},
    {"certificate without inline lines", reader<TLS::Certificate>(),
     R"({"usage":"verify","certificateFile":"/c.pem","keyFile":"/k.pem"})",
     fails(Kind::keyNotFound, "certificate")},
    {"tls without serverName", reader<TLS>(),
     R"({"allowInsecure":true,"alpn":[],"certificates":[],"disableSystemRoot":true})",
     fails(Kind::keyNotFound, "serverName")},
    {"domain socket without path", reader<DomainSocket>(), "{}", fails(Kind::keyNotFound, "path")},
    {"http without host", reader<HTTP>(), R"({"path":"/"})", fails(Kind::keyNotFound, "host")},
    {"kcp without header", reader<KCP>(),
     R"({"mtu":0,"tti":0,"uplinkCapacity":0,"downlinkCapacity":0,"congestion":false,
         "readBufferSize":0,"writeBufferSize":0})",
     fails(Kind::keyNotFound, "header")},
    {"outbound without mux", reader<std::shared_ptr<Outbound>>(), R"({"protocol":"freedom","tag":"a"})",
     fails(Kind::keyNotFound, "mux")},
    {"allocate without refresh", reader<Inbound::Allocate>(), R"({"strategy":"random","concurrency":3})",
     fails(Kind::keyNotFound, "refresh")},
    {"document without log", reader<Configuration>(), "{}", fails(Kind::keyNotFound, "log")},
    {"document with log null", reader<Configuration>(), R"({"log":null})", fails(Kind::valueNotFound, "log")},
    {"shadowsocks listener settings without ota", reader<ShadowsocksInbound::Settings>(),
     R"({"email":"","method":"aes-128-gcm","password":"","level":0,"network":"tcp"})",
     fails(Kind::keyNotFound, "ota")},
    {"shadowsocks server without address", reader<ShadowsocksOutbound::Server>(),
     R"({"method":"aes-128-gcm","password":"p","port":1})", fails(Kind::keyNotFound, "address")},
    {"socks server without users", reader<SocksOutbound::Server>(), R"({"address":"a","port":1})",
     fails(Kind::keyNotFound, "users")},
    {"freedom settings without redirect", reader<FreedomOutbound::Settings>(), R"({"domainStrategy":"AsIs"})",
     fails(Kind::keyNotFound, "redirect")},
    {"derived outbound without settings", reader<std::shared_ptr<FreedomOutbound>>(),
     R"({"protocol":"freedom","tag":"a","mux":{"enabled":false}})", fails(Kind::keyNotFound, "settings")},
    {"settings are read before the base keys", reader<std::shared_ptr<ShadowsocksOutbound>>(),
     R"({"protocol":"vmess","tag":"a","settings":{"servers":[{"method":"aes-128-gcm","password":"p",
         "address":"a","port":65536}]}})",
     fails(Kind::dataCorrupted, "settings.servers[0].port")},
};
INSTANTIATE_TEST_SUITE_P(RequiredMembers, V2RayPresenceTest, testing::ValuesIn(kRequiredMembers), caseName);

const PresenceCase kOptionalMembers[] = {
    {"sendThrough null", reader<std::shared_ptr<Outbound>>(),
     R"({"sendThrough":null,"protocol":"socks","tag":"a","mux":{"enabled":false}})",
     rewritten(R"({"protocol":"socks","tag":"a","mux":{"enabled":false}})")},
    {"inbound without listen", reader<std::shared_ptr<Inbound>>(),
     R"({"port":"1080","protocol":"socks","tag":"a"})",
     rewritten(R"({"port":"1080","protocol":"socks","tag":"a"})")},
    {"rule with network null", reader<Routing::Rule>(), R"({"type":"field","network":null})",
     rewritten(R"({"type":"field"})")},
    {"rule without network", reader<Routing::Rule>(), R"({"type":"field"})",
     rewritten(R"({"type":"field"})")},
    {"tls without allowInsecure", reader<TLS>(), R"({"serverName":"a"})", rewritten(R"({"serverName":"a"})")},
    {"mux without concurrency", reader<Outbound::Mux>(), R"({"enabled":true})",
     rewritten(R"({"enabled":true})")},
    {"mux with concurrency null", reader<Outbound::Mux>(), R"({"enabled":false,"concurrency":null})",
     rewritten(R"({"enabled":false})")},
    {"dns with only a tag", reader<DNS>(), R"({"tag":"dns","clientIP":null})", rewritten(R"({"tag":"dns"})")},
    {"shadowsocks server without email, level and ota", reader<ShadowsocksOutbound::Server>(),
     R"({"method":"aes-128-gcm","password":"p","address":"a","port":1})",
     rewritten(R"({"method":"aes-128-gcm","password":"p","address":"a","port":1})")},
    {"socks settings without accounts, ip and userLevel", reader<SocksInbound::Settings>(),
     R"({"auth":"noauth","udp":false})", rewritten(R"({"auth":"noauth","udp":false})")},
    {"freedom settings with only redirect", reader<FreedomOutbound::Settings>(), R"({"redirect":"a:1"})",
     rewritten(R"({"redirect":"a:1"})")},
    {"stream with only network and security", reader<Stream>(),
     R"({"network":"ws","security":"none","wsSettings":null})",
     rewritten(R"({"network":"ws","security":"none"})")},
    {"response without reason", reader<TCP::Header::Response>(),
     R"({"version":"1.1","status":"404","headers":{"Pragma":""}})",
     rewritten(R"({"version":"1.1","status":"404","headers":{"Pragma":""}})")},
    {"statistics as an object with keys", reader<Configuration>(),
     R"({"log":{"loglevel":"info"},"stats":{"any":1}})",
     rewritten(R"({"log":{"loglevel":"info"},"stats":{}})")},
    {"statistics as a number", reader<Configuration>(), R"({"log":{"loglevel":"info"},"stats":5})",
     rewritten(R"({"log":{"loglevel":"info"},"stats":{}})")},
    {"statistics as a string", reader<Configuration>(), R"({"log":{"loglevel":"info"},"stats":"on"})",
     rewritten(R"({"log":{"loglevel":"info"},"stats":{}})")},
    {"statistics null", reader<Configuration>(), R"({"log":{"loglevel":"info"},"stats":null})",
     rewritten(R"({"log":{"loglevel":"info"}})")},
    {"unknown keys of a rule", reader<Routing::Rule>(), R"({"type":"field","extra":1,"Domain":["a"]})",
     rewritten(R"({"type":"field"})")},
    {"unknown sections of a document", reader<Configuration>(),
     R"({"log":{"loglevel":"info"},"reverse":{},"Routing":null})",
     rewritten(R"({"log":{"loglevel":"info"}})")},
};
INSTANTIATE_TEST_SUITE_P(OptionalMembers, V2RayPresenceTest, testing::ValuesIn(kOptionalMembers), caseName);

const PresenceCase kEmptyLists[] = {
    {"socks accounts", reader<SocksInbound::Settings>(), R"({"auth":"password","accounts":[],"udp":true})",
     rewritten(R"({"auth":"password","accounts":[],"udp":true})")},
    {"http hosts", reader<HTTP>(), R"({"host":[],"path":"/"})", rewritten(R"({"host":[],"path":"/"})")},
    {"tls certificates", reader<TLS>(), R"({"serverName":"a","certificates":[]})",
     rewritten(R"({"serverName":"a","certificates":[]})")},
    {"outbound servers", reader<ShadowsocksOutbound::Settings>(), R"({"servers":[]})",
     rewritten(R"({"servers":[]})")},
    {"socks server users", reader<SocksOutbound::Server>(), R"({"address":"a","port":1,"users":[]})",
     rewritten(R"({"address":"a","port":1,"users":[]})")},
    {"api services", reader<API>(), R"({"tag":"api","services":[]})",
     rewritten(R"({"tag":"api","services":[]})")},
    {"document inbounds", reader<Configuration>(), R"({"log":{"loglevel":"info"},"inbounds":[]})",
     rewritten(R"({"log":{"loglevel":"info"},"inbounds":[]})")},
};
INSTANTIATE_TEST_SUITE_P(EmptyLists, V2RayPresenceTest, testing::ValuesIn(kEmptyLists), caseName);

const PresenceCase kTypes[] = {
    {"inbound port as a number", reader<std::shared_ptr<Inbound>>(),
     R"({"port":1080,"protocol":"socks","tag":"a"})", fails(Kind::typeMismatch, "port")},
    {"inbound port as text", reader<std::shared_ptr<Inbound>>(),
     R"({"port":"1080","protocol":"socks","tag":"a"})",
     rewritten(R"({"port":"1080","protocol":"socks","tag":"a"})")},
    {"inbound protocol no protocol names", reader<std::shared_ptr<Inbound>>(),
     R"({"port":"1080","protocol":"vmess","tag":"a"})", fails(Kind::dataCorrupted, "protocol")},
    {"shadowsocks port 65535", reader<ShadowsocksOutbound::Server>(),
     R"({"method":"aes-128-gcm","password":"p","address":"a","port":65535})",
     rewritten(R"({"method":"aes-128-gcm","password":"p","address":"a","port":65535})")},
    {"shadowsocks port 65536", reader<ShadowsocksOutbound::Server>(),
     R"({"method":"aes-128-gcm","password":"p","address":"a","port":65536})",
     fails(Kind::dataCorrupted, "port")},
    {"socks port -1", reader<SocksOutbound::Server>(), R"({"address":"a","port":-1,"users":[]})",
     fails(Kind::dataCorrupted, "port")},
    {"dns port as text", reader<DNS::Server>(), R"({"address":"a","port":"53","domains":[]})",
     fails(Kind::typeMismatch, "port")},
    {"negative socks user level", reader<SocksInbound::Settings>(),
     R"({"auth":"noauth","udp":true,"userLevel":-1})", fails(Kind::dataCorrupted, "userLevel")},
    {"fractional handshake", reader<Policy::Level>(),
     R"({"handshake":1.5,"connIdle":0,"uplinkOnly":0,"downlinkOnly":0,"statsUserUplink":false,
         "statsUserDownlink":false,"bufferSize":0})",
     fails(Kind::dataCorrupted, "handshake")},
    {"boolean handshake", reader<Policy::Level>(), R"({"handshake":true})",
     fails(Kind::typeMismatch, "handshake")},
    {"number for a switch", reader<Policy::Level>(),
     R"({"handshake":1,"connIdle":0,"uplinkOnly":0,"downlinkOnly":0,"statsUserUplink":1})",
     fails(Kind::typeMismatch, "statsUserUplink")},
    {"refresh as text", reader<Inbound::Allocate>(), R"({"strategy":"always","refresh":"5","concurrency":3})",
     fails(Kind::typeMismatch, "refresh")},
    {"rule port as a number", reader<Routing::Rule>(), R"({"type":"field","port":80})",
     fails(Kind::typeMismatch, "port")},
    {"rule domain as text", reader<Routing::Rule>(), R"({"type":"field","domain":"a"})",
     fails(Kind::typeMismatch, "domain")},
    {"rule protocol as a list", reader<Routing::Rule>(), R"({"type":"field","protocol":["bittorrent"]})",
     fails(Kind::typeMismatch, "protocol")},
    {"client address as a number", reader<DNS>(), R"({"tag":"dns","clientIP":1})",
     fails(Kind::typeMismatch, "clientIP")},
    {"inbounds as an object", reader<Configuration>(), R"({"log":{"loglevel":"info"},"inbounds":{}})",
     fails(Kind::typeMismatch, "inbounds")},
    {"log level in capitals", reader<Configuration>(), R"({"log":{"loglevel":"INFO"}})",
     fails(Kind::dataCorrupted, "log.loglevel")},
    {"unknown destination override", reader<Inbound::Sniffing>(),
     R"({"enabled":true,"destOverride":["http","quic"]})", fails(Kind::dataCorrupted, "destOverride[1]")},
    {"unknown stream network", reader<Stream>(), R"({"network":"WS","security":"none"})",
     fails(Kind::dataCorrupted, "network")},
    {"element of the root's outbounds", reader<Configuration>(),
     R"({"log":{"loglevel":"info"},"outbounds":[{"protocol":"freedom","tag":"a","mux":{"enabled":false}},
         {"protocol":"freedom","tag":"b","mux":{"enabled":"no"}}]})",
     fails(Kind::typeMismatch, "outbounds[1].mux.enabled")},
};
INSTANTIATE_TEST_SUITE_P(Types, V2RayPresenceTest, testing::ValuesIn(kTypes), caseName);

}  // namespace
}  // namespace sorvex::V2RaySettings::test
