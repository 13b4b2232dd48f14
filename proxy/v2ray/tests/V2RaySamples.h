#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sorvex/Configuration.h"
#include "sorvex/FreedomOutbound.h"
#include "sorvex/ShadowsocksInbound.h"
#include "sorvex/ShadowsocksOutbound.h"
#include "sorvex/SocksInbound.h"
#include "sorvex/SocksOutbound.h"

// Values of every type of the model with every member set, and documents built from them, for
// the round trips and for the core's own check of the documents.
namespace sorvex::V2RaySettings::test {

// PEM material as the model holds it inline: one line per element.
struct CertificateLines {
    std::vector<std::string> certificate;
    std::vector<std::string> key;
};

std::vector<std::string> linesOf(const std::string& text);

Log fullLog(const std::string& folder);
API fullAPI();
DNS fullDNS();
Policy fullPolicy();
Routing fullRouting();
HTTPHeaders fullHeaders();
TCP fullTCP();
KCP fullKCP();
QUIC fullQUIC();
WebSocket plainWebSocket();
HTTP fullHTTP();
DomainSocket domainSocket(const std::string& folder);
TLS fullTLS(const CertificateLines& lines);
Transport fullTransport(const std::string& folder);

std::shared_ptr<SocksInbound> fullSocksInbound();
// The classes nothing makes but reading: read from their JSON.
std::shared_ptr<ShadowsocksInbound> fullShadowsocksInbound();
std::shared_ptr<SocksOutbound> fullSocksOutbound();
std::shared_ptr<FreedomOutbound> fullFreedomOutbound();

// Freedom outbounds whose streams use every transport, TLS and socket options between them.
std::vector<std::shared_ptr<FreedomOutbound>> streamOutbounds(const std::string& folder,
                                                              const CertificateLines& lines);

// Every section, with every kind of inbound and outbound.
Configuration sectionsDocument(const std::string& folder);
// Every stream transport, on outbounds and in the transport section.
Configuration transportsDocument(const std::string& folder, const CertificateLines& lines);
// The proxy's own document: a local SOCKS listener, and Shadowsocks through Freedom to the
// server, optionally as web socket over TLS.
Configuration shadowsocksDocument(bool tls);

}  // namespace sorvex::V2RaySettings::test
