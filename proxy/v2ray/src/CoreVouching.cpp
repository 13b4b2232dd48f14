/*
 * Tells whether a document reads as a Configuration and uses only Shadowsocks methods that
 * coreKnows accepts. The checks run from the general to the particular, and the first failure ends
 * them with false.
 */
#include "sorvex/CoreVouching.h"

#include <algorithm>

#include "platform/json/Json.h"
#include "sorvex/Configuration.h"
#include "sorvex/ShadowsocksOutbound.h"

namespace sorvex::V2RaySettings {

bool vouchesFor(std::string_view document) {
    const auto parsed = platform::json::parse(document);
    if (!parsed || !platform::json::decode<Configuration>(*parsed)) return false;
    // The configuration reads its outbounds as base objects: their settings are read here.
    const auto outbounds = parsed->find("outbounds");
    // The Configuration has already been read, so a missing or null list simply means there is no
    // outbound left to check.
    if (outbounds == parsed->end() || !outbounds->is_array()) return true;
    for (const auto& outbound : *outbounds) {
        const auto protocol = outbound.find("protocol");
        if (protocol == outbound.end() || *protocol != "shadowsocks") continue;
        const auto read = platform::json::decodeWith(outbound, ShadowsocksOutbound::decode);
        if (!read) return false;
        const auto& servers = (*read)->settings().servers;
        // An empty server list passes, since all_of is true over no elements; one unknown method
        // among several is enough to refuse the document.
        if (!std::ranges::all_of(servers, [](const auto& server) { return coreKnows(server.method); })) return false;
    }
    return true;
}

}  // namespace sorvex::V2RaySettings
