#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/Error.h"
#include "platform/keychain/KeychainItem.h"
#include "platform/keychain/KeychainOptions.h"

namespace platform {

// A small synchronous store over the Secret Service (libsecret): items of the schema
// KeychainSchema in the default collection. Each call runs on the caller's thread, every D-Bus
// call bounded by the options' time-out; calls from several threads may run at once. Without a
// session bus (DBUS_SESSION_BUS_ADDRESS or $XDG_RUNTIME_DIR/bus) every call fails: none is ever
// autolaunched.
//
// An empty answer is believed only while the default collection is unlocked: a locked or
// unreachable keyring is an error, never "no such item". Secrets are never logged.
//
// Attribute names must be those of KeychainSchema (anything else is a programming error);
// attribute values must be UTF-8 text.
class Keychain {
public:
    using Bytes = std::vector<std::uint8_t>;

    static std::shared_ptr<Keychain> create(KeychainOptions options = {});

    explicit Keychain(KeychainOptions options);

    // Every item whose attributes include the given ones (an empty set matches every item).
    std::expected<std::vector<KeychainItem>, Error> search(const KeychainAttributes& attributes);

    // The secret of the most recently modified item that search() would find (see
    // mostRecentlyModified), or nothing when none matches.
    std::expected<std::optional<Bytes>, Error> lookup(const KeychainAttributes& attributes);

    // The secret of the item with that id.
    std::expected<Bytes, Error> secret(const std::string& id);

    // Makes a new item; an item with the same attributes is never replaced.
    std::expected<KeychainItem, Error> createItem(const std::string& label,
                                                  const KeychainAttributes& attributes, const Bytes& secret);

    // Replaces the secret of the item with that id, in place.
    std::expected<void, Error> setSecret(const std::string& id, const Bytes& secret);

    std::expected<void, Error> deleteItem(const std::string& id);

    // Whether the default collection can be used, asking the Secret Service to unlock a locked
    // one as every call does: true when it was locked and is unlocked now, false when it was
    // open; an error says why it cannot be used (no bus or Secret Service, no default
    // collection, still locked).
    std::expected<bool, Error> unlockDefaultCollection();

    const KeychainOptions& options() const { return options_; }

private:
    const KeychainOptions options_;
};

}  // namespace platform
