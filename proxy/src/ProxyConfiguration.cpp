/*
 * Turns a server record and a chosen local port into the values the proxy document is written
 * from, and renders them as text with the password masked.
 */
#include "sorvex/ProxyConfiguration.h"

#include "bedrune/TextExtensions.h"

namespace sorvex {

// The record carries its password reversed by grapheme, so "drowssap" becomes "password". A TLS
// flag other than exactly 1 counts as off, and an unknown cipher name falls back to
// chacha20ietfpoly1305. The port must already lie in 0..65535, as ProxyConfigurationLoader checks:
// 70000 would wrap to 4464.
ProxyConfiguration::ProxyConfiguration(const parlon::ProxyServer& server, std::uint16_t localPort)
    : host(server.host),
      port(static_cast<std::uint16_t>(server.port)),
      password(bedrune::reversedGraphemes(server.password)),
      isTLSEnabled(server.pluginTLSEnabled == 1),
      pluginPath(server.pluginPath),
      pluginHost(server.pluginHost),
      security(platform::fromRaw<V2RaySettings::CryptMethod>(server.encryption)
                   .value_or(V2RaySettings::CryptMethod::chacha20ietfpoly1305)),
      localport(localPort) {}

std::string ProxyConfiguration::description() const {
    return "ProxyConfiguration(host: " + host + ", port: " + std::to_string(port) + ", password: " +
           (password.empty() ? "" : "<masked>") + ", isTLSEnabled: " + (isTLSEnabled ? "true" : "false") +
           ", pluginPath: " + pluginPath + ", pluginHost: " + pluginHost +
           ", security: " + std::string(V2RaySettings::rawValue(security)) + ", localhost: " + localhost +
           ", localport: " + std::to_string(localport) + ")";
}

}  // namespace sorvex
