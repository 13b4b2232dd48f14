/*
 * Converts a proxy server's connection settings to and from JSON. Most keys match their members,
 * but the three plugin settings use snake_case keys, and decode and encode have to agree on them.
 */
#include "parlon/ProxyServer.h"

namespace parlon {

ProxyServer ProxyServer::decode(const platform::json::DecodingContext& c) {
    // Every key is required, so a server that uses no plugin still has to send plugin_tls,
    // plugin_path and plugin_host. The plugin_tls value is read as an integer despite the member's
    // name, and port is not range-checked here.
    return ProxyServer{
        .region = c.required<std::string>("region"),
        .regionName = c.required<std::string>("regionName"),
        .regionDescription = c.required<std::string>("regionDescription"),
        .type = c.required<std::int64_t>("type"),
        .protocol = c.required<std::string>("protocol"),
        .port = c.required<std::int64_t>("port"),
        .host = c.required<std::string>("host"),
        .password = c.required<std::string>("password"),
        .encryption = c.required<std::string>("encryption"),
        .pluginTLSEnabled = c.required<std::int64_t>("plugin_tls"),
        .pluginPath = c.required<std::string>("plugin_path"),
        .pluginHost = c.required<std::string>("plugin_host"),
    };
}

void ProxyServer::encode(platform::json::ObjectEncoder& e) const {
    e.field("region", region)
        .field("regionName", regionName)
        .field("regionDescription", regionDescription)
        .field("type", type)
        .field("protocol", protocol)
        .field("port", port)
        .field("host", host)
        .field("password", password)
        .field("encryption", encryption)
        .field("plugin_tls", pluginTLSEnabled)
        .field("plugin_path", pluginPath)
        .field("plugin_host", pluginHost);
}

}  // namespace parlon
