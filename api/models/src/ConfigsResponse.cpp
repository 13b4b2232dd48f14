#include "parlon/ConfigsResponse.h"

#include <utility>

namespace parlon {
namespace {

using platform::json::DecodingContext;

// A list that does not decode, for whatever reason, is dropped without a word.
std::vector<ConfigsResponse::Config> tolerantList(const DecodingContext& c, std::string_view key) {
    auto list = c.attempt<std::vector<ConfigsResponse::Config>>(key);
    return list ? std::move(*list) : std::vector<ConfigsResponse::Config>{};
}

}  // namespace

ConfigsResponse::Config::Server ConfigsResponse::Config::Server::decode(const DecodingContext& c) {
    return Server{
        .ipv4 = c.required<std::string>("ipv4"),
        .domain = c.required<std::string>("domain"),
        .dns = c.requiredArray<std::string>("dns"),
        .config = c.optional<std::string>("config"),
    };
}

void ConfigsResponse::Config::Server::encode(platform::json::ObjectEncoder& e) const {
    e.field("ipv4", ipv4).field("domain", domain).field("dns", dns).field("config", config);
}

ConfigsResponse::Config ConfigsResponse::Config::decode(const DecodingContext& c) {
    return Config{
        .region = c.required<std::string>("region"),
        .items = c.requiredArray<Server>("items"),
    };
}

void ConfigsResponse::Config::encode(platform::json::ObjectEncoder& e) const {
    e.field("region", region).field("items", items);
}

ConfigsResponse ConfigsResponse::decode(const DecodingContext& c) {
    // Any member read keeps the kit's own fault when the value is not an object; this one reads
    // nothing of the member itself.
    (void)c.optional("udp", [](const DecodingContext&) { return true; });
    if (c.failed()) return {};
    return ConfigsResponse{
        .udp = tolerantList(c, "udp"),
        .tcp = tolerantList(c, "tcp"),
        .ipsec = tolerantList(c, "ipsec"),
        .wireguard = tolerantList(c, "wg"),
    };
}

void ConfigsResponse::encode(platform::json::ObjectEncoder& e) const {
    e.field("udp", udp).field("tcp", tcp).field("ipsec", ipsec).field("wg", wireguard);
}

}  // namespace parlon
