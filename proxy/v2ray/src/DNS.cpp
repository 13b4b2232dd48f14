/*
 * Reads and writes the DNS section together with its list of servers. The section's tag and all
 * three members of a server are required, while hosts, servers and client address may be absent.
 */
#include "sorvex/DNS.h"

namespace sorvex::V2RaySettings {

DNS::Server DNS::Server::decode(const platform::json::DecodingContext& c) {
    return Server{
        .address = c.required<std::string>("address"),
        .port = c.required<std::uint16_t>("port"),
        .domains = c.requiredArray<std::string>("domains"),
    };
}

void DNS::Server::encode(platform::json::ObjectEncoder& e) const {
    e.field("address", address).field("port", port).field("domains", domains);
}

DNS DNS::decode(const platform::json::DecodingContext& c) {
    // Braced initialisers run from left to right, so if both "servers" and "tag" are faulty, the
    // fault in "servers" is met first.
    return DNS{
        .hosts = c.optional<std::map<std::string, std::string>>("hosts"),
        .servers = c.optionalArray<Server>("servers"),
        .clientIP = c.optional<std::string>("clientIP"),
        .tag = c.required<std::string>("tag"),
    };
}

void DNS::encode(platform::json::ObjectEncoder& e) const {
    e.field("hosts", hosts).field("servers", servers).field("clientIP", clientIP).field("tag", tag);
}

}  // namespace sorvex::V2RaySettings
