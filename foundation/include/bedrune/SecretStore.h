#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/Error.h"
#include "platform/keychain/KeychainItem.h"

namespace bedrune {

// Where a KeychainManager keeps its items: the Secret Service in the program, a fake in tests.
// Items carry text attributes of the keychain schema and a secret; an empty answer means the
// store is reachable and unlocked and holds no such item, and anything else is an error.
class SecretStore {
public:
    using Attributes = platform::KeychainAttributes;
    using Item = platform::KeychainItem;
    using Bytes = std::vector<std::uint8_t>;

    virtual ~SecretStore() = default;

    // Every item whose attributes include the given ones. The store does not keep one item per
    // set of attributes: writers in two processes can each make one.
    virtual std::expected<std::vector<Item>, platform::Error> search(const Attributes& attributes) = 0;
    // The secret of the most recently modified item search() would find
    // (platform::mostRecentlyModified); nothing when none matches.
    virtual std::expected<std::optional<Bytes>, platform::Error> lookup(const Attributes& attributes) = 0;
    virtual std::expected<Bytes, platform::Error> secret(const std::string& id) = 0;
    virtual std::expected<Item, platform::Error> createItem(const std::string& label,
                                                            const Attributes& attributes,
                                                            const Bytes& secret) = 0;
    // Replaces the secret of an item in place.
    virtual std::expected<void, platform::Error> setSecret(const std::string& id, const Bytes& secret) = 0;
    virtual std::expected<void, platform::Error> deleteItem(const std::string& id) = 0;
};

}  // namespace bedrune
