#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bedrune/SecurityClass.h"
#include "bedrune/SensitiveStringStorage.h"

namespace bedrune {

// Secrets and small flags by key within one service, and items addressed by persistent
// references. Writes report success as a Bool, reads give absence for anything they cannot
// give; nothing throws.
//
// The text, bytes and Bool subscripts are built on insert, data, string, boolean and remove for
// every adopter; assigning absence removes the key, and the results of the calls are ignored.
class KeychainManageable : public SensitiveStringStorage {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Stores the text as a new item called `name`, deletes the item of the previous reference
    // when one is given, and returns the new item's persistent reference.
    virtual std::optional<Bytes> insertReference(const std::string& value, const std::string& name,
                                                 const std::optional<Bytes>& previousReference) = 0;
    virtual bool insert(const std::string& key, const std::optional<Bytes>& value) = 0;
    // The text of the item given by a persistent reference.
    virtual std::optional<std::string> string(const Bytes& reference) = 0;
    virtual std::optional<Bytes> dataRef(const std::string& key) = 0;
    virtual std::optional<Bytes> data(const std::string& key) = 0;
    virtual std::optional<std::string> string(const std::string& key) = 0;
    // The key's value as a one-byte Bool (`bool` is taken by the language).
    virtual std::optional<bool> boolean(const std::string& key) = 0;
    virtual bool update(const std::string& key, const std::optional<Bytes>& value) = 0;
    virtual bool remove(const std::string& key) = 0;
    virtual bool removeAllKeys(SecurityClass securityClass) = 0;
    virtual bool removeAllKeys() = 0;
    virtual void removeAllKeys(const std::vector<std::string>& except) = 0;
    virtual void wipe() = 0;
    virtual bool verifyReference(const Bytes& reference) = 0;
    virtual void removeReference(const Bytes& reference) = 0;

    // The text subscript (text as UTF-8 bytes).
    std::optional<std::string> text(const std::string& key) override;
    void setText(const std::string& key, const std::optional<std::string>& value) override;

    // The bytes subscript.
    virtual std::optional<Bytes> bytes(const std::string& key);
    virtual void setBytes(const std::string& key, const std::optional<Bytes>& value);
    void modifyBytes(const std::string& key, const std::function<void(std::optional<Bytes>&)>& change);

    // The Bool subscript (one byte, 0x01 for true and 0x00 for false).
    virtual std::optional<bool> flag(const std::string& key);
    virtual void setFlag(const std::string& key, std::optional<bool> value);
    void modifyFlag(const std::string& key, const std::function<void(std::optional<bool>&)>& change);
};

}  // namespace bedrune
