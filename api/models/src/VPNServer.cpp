/*
 * Decodes a VPN server from a decoding context or directly from a JSON dictionary, and encodes it
 * back. The dictionary route hands its work to bedrune::fromJSON and reduces the outcome to a
 * value or nothing.
 */
#include "parlon/VPNServer.h"

#include <utility>

namespace parlon {

std::optional<VPNServer> VPNServer::init(const bedrune::JSONDictionary& json) {
    std::optional<VPNServer> server;
    // The callback writes to a local by reference, so this relies on fromJSON calling it before
    // returning. On failure server stays empty and the error is dropped, so callers that need the
    // reason have to decode another way.
    bedrune::fromJSON<VPNServer>(json, [&server](bedrune::DecodeResult<VPNServer> result) {
        if (result) server = std::move(*result);
    });
    return server;
}

VPNServer VPNServer::decode(const platform::json::DecodingContext& c) {
    // The first eight keys are required for any server. The other eight may be absent, so code
    // using them has to handle a missing value. Note that addresses is a list while address is a
    // single text under its own key.
    return VPNServer{
        .username = c.required<std::string>("username"),
        .password = c.required<std::string>("password"),
        .region = c.required<std::string>("region"),
        .regionName = c.required<std::string>("regionName"),
        .regionDescription = c.required<std::string>("regionDescription"),
        .type = c.required<std::int64_t>("type"),
        .protocol = c.required<std::string>("protocol"),
        .port = c.required<std::int64_t>("port"),
        .addresses = c.optionalArray<std::string>("addresses"),
        .config = c.optional<std::string>("config"),
        .dns = c.optionalArray<std::string>("dns"),
        .dnsGuard = c.optionalArray<std::string>("dnsGuard"),
        .ipv4 = c.optional<std::string>("ipv4"),
        .endpoint = c.optional<std::string>("endpoint"),
        .publicKey = c.optional<std::string>("publicKey"),
        .address = c.optional<std::string>("address"),
    };
}

void VPNServer::encode(platform::json::ObjectEncoder& e) const {
    e.field("username", username)
        .field("password", password)
        .field("region", region)
        .field("regionName", regionName)
        .field("regionDescription", regionDescription)
        .field("type", type)
        .field("protocol", protocol)
        .field("port", port)
        .field("addresses", addresses)
        .field("config", config)
        .field("dns", dns)
        .field("dnsGuard", dnsGuard)
        .field("ipv4", ipv4)
        .field("endpoint", endpoint)
        .field("publicKey", publicKey)
        .field("address", address);
}

}  // namespace parlon
