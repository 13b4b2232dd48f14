#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarnel {

struct PreparedConfiguration {
    std::string text;
    // Guard-DNS entries that were not address literals and were left out.
    std::size_t skippedGuardEntries = 0;
};

// The configuration text the helper runs: every "obfuscate" removed (letters only, case-sensitive,
// also inside longer words), then, when guard DNS is on and the server has a list, one
// " dhcp-option DNS <address>" line per entry that is an IPv4 or IPv6 literal, each begun by a
// line break right after the text. Nothing when the text is empty after the removal.
std::optional<PreparedConfiguration> prepareOpenVPNConfiguration(
    std::string config, bool shouldEnableGuardDNS, const std::optional<std::vector<std::string>>& dnsGuard);

}  // namespace tarnel
