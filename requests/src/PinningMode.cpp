/*
 * Compares host names in a normalized form and derives a key from the pinning mode that is equal
 * for equal sets of hosts.
 */
#include "codrel/PinningMode.h"

#include <algorithm>

namespace codrel {

std::string normalizedHostName(std::string_view host) {
    // One final dot is dropped, so "Example.COM." becomes "example.com"; a lone "." stays.
    if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
    std::string normalized(host);
    std::ranges::transform(normalized, normalized.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return normalized;
}

bool PinningMode::lists(std::string_view host) const {
    if (isNone_) return false;
    const auto wanted = normalizedHostName(host);
    return std::ranges::any_of(
        hosts_, [&](const std::string& listed) { return normalizedHostName(listed) == wanted; });
}

std::string PinningMode::key() const {
    if (isNone_) return "none";
    std::vector<std::string> hosts;
    for (const auto& host : hosts_) hosts.push_back(normalizedHostName(host));
    // Sorting comes first because unique() only removes neighbouring repeats.
    std::ranges::sort(hosts);
    const auto [first, last] = std::ranges::unique(hosts);
    hosts.erase(first, last);
    std::string key = "certificates:";
    // The line break keeps "ab", "c" apart from "a", "bc".
    for (const auto& host : hosts) key += host + "\n";
    return key;
}

}  // namespace codrel
