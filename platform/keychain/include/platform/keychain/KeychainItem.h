#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace platform {

// Attribute names and values of one keychain item, all text.
using KeychainAttributes = std::map<std::string, std::string>;

// One item of the keychain as a search finds it; its secret is read separately.
struct KeychainItem {
    // Identifies the item in later calls (its Secret Service object path).
    std::string id;
    std::string label;
    KeychainAttributes attributes;
    // When the item was made and when its secret or attributes last changed. The Secret
    // Service counts whole seconds.
    std::chrono::system_clock::time_point created{};
    std::chrono::system_clock::time_point modified{};

    friend bool operator==(const KeychainItem&, const KeychainItem&) = default;
};

// Of several items that answer one search (two writers each made one), the one whose secret is
// the latest: the last modified; of those modified in the same second, the last made; of those,
// the first listed. Null for no items.
const KeychainItem* mostRecentlyModified(const std::vector<KeychainItem>& items);

}  // namespace platform
