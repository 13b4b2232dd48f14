#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The proxy server of a region. A secret (it carries the proxy password): no text form.
// Every key is required.
struct ProxyServer {
    static constexpr std::string_view kTypeName = "ProxyServer";

    std::string region;
    std::string regionName;
    std::string regionDescription;
    std::int64_t type = 0;
    std::string protocol;
    std::int64_t port = 0;
    std::string host;
    std::string password;
    std::string encryption;
    // An integer on the wire and here; the proxy derives its TLS switch from it.
    std::int64_t pluginTLSEnabled = 0;
    std::string pluginPath;
    std::string pluginHost;

    static ProxyServer decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
