/*
 * Turns a server's configuration text into the text a tunnel is started with, cutting one fixed
 * word and then adding a DNS line per accepted guard address.
 */
#include "tarnel/OpenVPNConfiguration.h"

#include <arpa/inet.h>

#include <string_view>

namespace tarnel {

namespace {

constexpr std::string_view kRemovedWord = "obfuscate";

void removeAll(std::string& text, std::string_view word) {
    // The word must not be empty: it would be found at the same place forever.
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at)) text.erase(at, word.size());
}

// An entry becomes a directive line of a file root runs: only a plain address may.
bool isAddressLiteral(const std::string& text) {
    in6_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1 || inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

}  // namespace

std::optional<PreparedConfiguration> prepareOpenVPNConfiguration(
    std::string config, bool shouldEnableGuardDNS, const std::optional<std::vector<std::string>>& dnsGuard) {
    removeAll(config, kRemovedWord);
    // Tested after the removal, so a text of that word alone counts as none.
    if (config.empty()) return std::nullopt;
    PreparedConfiguration prepared{.text = std::move(config), .skippedGuardEntries = 0};
    if (!shouldEnableGuardDNS || !dnsGuard) return prepared;
    for (const auto& entry : *dnsGuard) {
        if (!isAddressLiteral(entry)) {
            ++prepared.skippedGuardEntries;
            continue;
        }
        // The leading line break ends an unfinished last line.
        prepared.text.append("\n dhcp-option DNS ").append(entry);
    }
    return prepared;
}

}  // namespace tarnel
