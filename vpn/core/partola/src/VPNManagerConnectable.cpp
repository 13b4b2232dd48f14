/*
 * Picks the address text of a tunnel from the manager's configuration or the server record, then
 * tries to resolve it.
 */
#include "partola/VPNManagerConnectable.h"

#include "tessary/AddressResolver.h"

namespace partola {

namespace {

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> VPNManagerConnectable::currentAddress() const {
    auto chosen = nonEmpty(serverAddress());
    if (!chosen) {
        if (const auto info = server()) {
            // Only the first address counts: with addresses {"", "a"} and endpoint "b", the choice
            // is "b".
            if (info->addresses && !info->addresses->empty()) chosen = nonEmpty(info->addresses->front());
            if (!chosen) chosen = nonEmpty(info->endpoint);
        }
    }
    if (!chosen) return std::nullopt;
    return tessary::AddressResolver::resolve(*chosen).value_or(*chosen);
}

}  // namespace partola
