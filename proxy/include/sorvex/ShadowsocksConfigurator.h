#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "platform/error/Error.h"
#include "sorvex/Configuration.h"
#include "sorvex/ProxyConfigurable.h"

namespace sorvex {

// Writes the core's document "shadowsocks.json" into the application-data folder for one proxy
// configuration: a SOCKS listener on the local address and port, and every connection through
// a Shadowsocks outbound carried by a Freedom outbound to the server (over web-socket and TLS
// when the configuration asks for it). The document holds the password, so the file is written
// whole or not at all, at mode 0600; made, the configurator writes nothing.
class ShadowsocksConfigurator final : public ProxyConfigurable, public bedrune::Loggable<ShadowsocksConfigurator> {
public:
    static constexpr std::string_view kTypeName = "ShadowsocksConfigurator";
    static constexpr std::string_view kFileName = "shadowsocks.json";

    ShadowsocksConfigurator() = default;

    const ProxyConfiguration& configuration() const override { return configuration_; }
    // Stores the value and writes its document, also when it equals the stored one.
    std::expected<std::filesystem::path, platform::Error> setConfiguration(ProxyConfiguration configuration) override;
    std::optional<std::filesystem::path> configurationFileURL() const override;

    // Writes the document of `configuration` without storing it.
    std::expected<std::filesystem::path, platform::Error> writeConfiguration(const ProxyConfiguration& configuration) const;

    // The document itself, with a new inbound tag at every call.
    static V2RaySettings::Configuration document(const ProxyConfiguration& configuration);

private:
    ProxyConfiguration configuration_ = ProxyConfiguration::empty();
};

}  // namespace sorvex
