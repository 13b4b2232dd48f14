#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/JSONCoding.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// One VPN server of a region with the credentials to use on it. A secret: no text form.
// A record made empty holds the declared defaults (the optional members present and empty);
// a decoded one holds exactly what the answer held, so a missing optional key stays absent.
struct VPNServer {
    static constexpr std::string_view kTypeName = "VPNServer";

    std::string username;
    std::string password;
    std::string region;
    std::string regionName;
    std::string regionDescription;
    std::int64_t type = 0;
    std::string protocol;
    std::int64_t port = 0;
    std::optional<std::vector<std::string>> addresses = std::vector<std::string>{};
    std::optional<std::string> config = std::string{};
    std::optional<std::vector<std::string>> dns = std::vector<std::string>{};
    std::optional<std::vector<std::string>> dnsGuard = std::vector<std::string>{};
    std::optional<std::string> ipv4 = std::string{};
    std::optional<std::string> endpoint = std::string{};
    std::optional<std::string> publicKey = std::string{};
    std::optional<std::string> address = std::string{};

    // Nothing when the dictionary is no JSON object or does not decode.
    static std::optional<VPNServer> init(const bedrune::JSONDictionary& json);

    static VPNServer decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
