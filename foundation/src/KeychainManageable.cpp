/*
 * Adds property-like access to keychain entries on top of insert, remove and the typed reads.
 * Setting nullopt removes the key, and the modify methods read the value, let the caller change it
 * and write the result back.
 */
#include "bedrune/KeychainManageable.h"

namespace bedrune {

std::optional<std::string> KeychainManageable::text(const std::string& key) { return string(key); }

void KeychainManageable::setText(const std::string& key, const std::optional<std::string>& value) {
    if (value) {
        insert(key, Bytes(value->begin(), value->end()));
    } else {
        remove(key);
    }
}

std::optional<KeychainManageable::Bytes> KeychainManageable::bytes(const std::string& key) {
    return data(key);
}

void KeychainManageable::setBytes(const std::string& key, const std::optional<Bytes>& value) {
    if (value) {
        insert(key, *value);
    } else {
        remove(key);
    }
}

void KeychainManageable::modifyBytes(const std::string& key,
                                     const std::function<void(std::optional<Bytes>&)>& change) {
    std::optional<Bytes> value = bytes(key);
    // The change sees nullopt for an absent key and may set nullopt to remove it. The write
    // follows even when nothing was changed.
    change(value);
    setBytes(key, value);
}

std::optional<bool> KeychainManageable::flag(const std::string& key) { return boolean(key); }

void KeychainManageable::setFlag(const std::string& key, std::optional<bool> value) {
    if (value) {
        // A flag is stored as a single byte, 1 or 0, the form KeychainManager::boolean reads.
        insert(key, Bytes{static_cast<std::uint8_t>(*value ? 1 : 0)});
    } else {
        remove(key);
    }
}

void KeychainManageable::modifyFlag(const std::string& key,
                                    const std::function<void(std::optional<bool>&)>& change) {
    std::optional<bool> value = flag(key);
    change(value);
    setFlag(key, value);
}

}  // namespace bedrune
