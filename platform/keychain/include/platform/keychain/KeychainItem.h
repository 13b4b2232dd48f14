#pragma once

#include <map>
#include <string>

namespace platform {

// Attribute names and values of one keychain item, all text.
using KeychainAttributes = std::map<std::string, std::string>;

// One item of the keychain as a search finds it; its secret is read separately.
struct KeychainItem {
    // Identifies the item in later calls (its Secret Service object path).
    std::string id;
    std::string label;
    KeychainAttributes attributes;

    friend bool operator==(const KeychainItem&, const KeychainItem&) = default;
};

}  // namespace platform
