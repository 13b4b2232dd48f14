/*
 * Builds the V2Ray document for a server and writes it to a fixed file in the application-data
 * folder. Traffic enters at a local SOCKS inbound, a single rule sends it to the Shadowsocks
 * outbound, and that one passes it on through a freedom outbound that connects to the server. The
 * parts refer to each other by tag, so the rule, the proxy settings and the outbounds must use the
 * same two names.
 */
#include "sorvex/ShadowsocksConfigurator.h"

#include <utility>

#include "bedrune/Folder.h"
#include "platform/files/AtomicFile.h"
#include "platform/json/Json.h"
#include "sorvex/FreedomOutbound.h"
#include "sorvex/ShadowsocksOutbound.h"
#include "sorvex/SocksInbound.h"

namespace sorvex {
namespace {

using namespace V2RaySettings;

constexpr std::string_view kProtocolLayerTag = "protocol_layer";
constexpr std::string_view kTransportLayerTag = "transport_layer";

std::shared_ptr<FreedomOutbound> transportLayer(const ProxyConfiguration& c) {
    // Whatever destination arrives, the connection is made to the server: a port of 8388 gives
    // "host:8388".
    auto freedom = FreedomOutbound::create(
        {.redirect = c.host + ":" + std::to_string(c.port)});
    freedom->setTag(std::string(kTransportLayerTag));
    freedom->setMux({.enabled = true, .concurrency = 1});
    // TLS and the WebSocket path come together or not at all. The certificate is checked against
    // pluginHost, which may differ from the host connected to; without TLS no stream settings are
    // set.
    if (c.isTLSEnabled) {
        freedom->setStreamSettings(Stream{.network = Stream::Network::ws,
                                          .security = Stream::Security::tls,
                                          .tlsSettings = TLS{.serverName = c.pluginHost, .allowInsecure = false},
                                          .wsSettings = WebSocket{.path = c.pluginPath}});
    }
    return freedom;
}

std::shared_ptr<ShadowsocksOutbound> protocolLayer(const ProxyConfiguration& c) {
    auto shadowsocks = ShadowsocksOutbound::create();
    shadowsocks->setTag(std::string(kProtocolLayerTag));
    shadowsocks->setSettings({.servers = {{.method = c.security,
                                           .password = c.password,
                                           .ota = true,
                                           .address = c.host,
                                           .port = c.port}}});
    // Makes this outbound send through the transport layer instead of connecting by itself.
    // Without it the TLS and WebSocket settings would not be applied to the traffic.
    shadowsocks->setProxySettings(Outbound::Proxy{.tag = std::string(kTransportLayerTag)});
    return shadowsocks;
}

}  // namespace

// Builds the whole document in memory from the configuration alone and touches no file.
Configuration ShadowsocksConfigurator::document(const ProxyConfiguration& c) {
    auto socks = SocksInbound::create({.auth = SocksInbound::AuthMethod::noauth, .udp = true},
                                      std::to_string(c.localport));
    socks->setListen(c.localhost);
    Configuration root;
    root.stats = Stats{};
    // The one rule covers both UDP and TCP, so it takes what the inbound accepts.
    root.routing = Routing{.domainStrategy = Routing::DomainStrategy::ipIfNonMatch,
                           .rules = {{.type = "field",
                                      .network = Network::udpAndTCP,
                                      .outboundTag = std::string(kProtocolLayerTag)}},
                           .balancers = {}};
    root.inbounds = std::vector<std::shared_ptr<Inbound>>{std::move(socks)};
    // V2Ray uses the first outbound for traffic that no rule matches, so the protocol layer stands
    // first; with the order reversed such traffic would skip Shadowsocks.
    root.outbounds = std::vector<std::shared_ptr<Outbound>>{protocolLayer(c), transportLayer(c)};
    return root;
}

// The path is the same for each instance, which lets the module remove the document through a new
// configurator and lets the port search recognise a core by it.
std::optional<std::filesystem::path> ShadowsocksConfigurator::configurationFileURL() const {
    const auto folder = bedrune::Folder::applicationDataDirectory();
    if (!folder) return std::nullopt;
    return *folder / kFileName;
}

std::expected<std::filesystem::path, platform::Error> ShadowsocksConfigurator::setConfiguration(
    ProxyConfiguration configuration) {
    // Kept even if the writing below fails, so configuration_ does not show what is on the disk.
    configuration_ = std::move(configuration);
    return writeConfiguration(configuration_);
}

std::expected<std::filesystem::path, platform::Error> ShadowsocksConfigurator::writeConfiguration(
    const ProxyConfiguration& configuration) const {
    const auto file = configurationFileURL();
    if (!file) {
        return std::unexpected(platform::Error("ShadowsocksConfigurator", 1, "No application-data folder"));
    }
    const auto text = platform::json::encodeString(document(configuration));
    if (!text) return std::unexpected(text.error());
    // Whole or not at all, never readable by others: the core never reads half a document, and
    // a failed writing leaves the earlier one. No wait for the disk: each start writes it anew and
    // the core's end removes it, so nothing after a power loss reads it, and the syncs took a
    // millisecond or more of every start.
    if (auto written = platform::writeFileAtomically(*file, *text, 0600, platform::Durability::programCrash);
        !written) {
        return std::unexpected(written.error());
    }
    return *file;
}

}  // namespace sorvex
