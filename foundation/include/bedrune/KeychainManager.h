#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Accessibility.h"
#include "bedrune/KeychainError.h"
#include "bedrune/KeychainManageable.h"
#include "bedrune/KeychainSettings.h"
#include "bedrune/SecretStore.h"
#include "platform/base/Guarded.h"

namespace bedrune {

// The keychain of one service over a SecretStore: the Secret Service of the session unless a
// store is given. Every operation is a short chain of synchronous store calls on the caller's
// thread; nothing is cached.
//
// A keyed item is identified by its class, service, account (the key) and access group; its
// accessibility and synchronizable flag are recorded as attributes only. Storing a value sets
// the secret of the identified item in place, or creates the item: an item is never deleted
// to be written again, so a failed write leaves the old value. Every item gets a random UUID
// as its persistent reference (the UUID's text, kept in the "ref" attribute).
//
// Writes of one key take turns within the process. Writers in two processes can still make
// two items of one key (the Secret Service never replaces an item of the same attributes): a
// read then gives the most recently modified, and the next write sets one and deletes the
// others. A store that is locked or unreachable fails the write; it is never taken for an
// empty one.
//
// The few diagnostics go to standard output as quoted lines and never show a value. There is
// no fallback store: without a reachable, unlocked Secret Service every write is false and
// every read absent.
class KeychainManager : public KeychainManageable {
protected:
    struct Private {
        explicit Private() = default;
    };

public:
    // The keychain statuses the diagnostics speak in; other failures show the store's code.
    static constexpr std::int64_t kStatusSuccess = 0;
    static constexpr std::int64_t kStatusDuplicateItem = -25299;
    static constexpr std::int64_t kStatusItemNotFound = -25300;

    // A missing service, synchronizable flag or accessibility is a programming error and stops
    // the program; the access group may be absent.
    static std::shared_ptr<KeychainManager> create(const KeychainSettings& settings);
    static std::shared_ptr<KeychainManager> create(const KeychainSettings& settings,
                                                   std::shared_ptr<SecretStore> store);
    static std::shared_ptr<KeychainManager> with(const std::function<void(KeychainSettings&)>& configure);
    static std::shared_ptr<KeychainManager> with(const std::function<void(KeychainSettings&)>& configure,
                                                 std::shared_ptr<SecretStore> store);

    KeychainManager(Private, const KeychainSettings& settings, std::shared_ptr<SecretStore> store);

    // Every query reads these as they are at the time of the call.
    virtual std::string service() const;
    virtual void setService(std::string service);
    virtual std::optional<std::string> accessGroup() const;
    virtual void setAccessGroup(std::optional<std::string> accessGroup);
    virtual bool synchronizable() const;
    virtual void setSynchronizable(bool synchronizable);
    virtual Accessibility accessibility() const;
    virtual void setAccessibility(Accessibility accessibility);

    // The attributes of an item of this manager (class, service, accessibility, synchronizable
    // flag unless any is to match, access group when set, account when a key is given).
    virtual SecretStore::Attributes query(const std::optional<std::string>& key,
                                          bool matchingAnySynchronizable) const;

    bool insert(const std::string& key, const std::optional<Bytes>& value) override;
    std::optional<std::string> string(const Bytes& reference) override;
    std::optional<Bytes> insertReference(const std::string& value, const std::string& name,
                                         const std::optional<Bytes>& previousReference) override;
    std::optional<Bytes> dataRef(const std::string& key) override;
    std::optional<Bytes> data(const std::string& key) override;
    std::optional<std::string> string(const std::string& key) override;
    std::optional<bool> boolean(const std::string& key) override;
    bool update(const std::string& key, const std::optional<Bytes>& value) override;
    bool remove(const std::string& key) override;
    bool removeAllKeys(SecurityClass securityClass) override;
    bool removeAllKeys() override;
    void removeAllKeys(const std::vector<std::string>& except) override;
    void wipe() override;
    void removeReference(const Bytes& reference) override;
    bool verifyReference(const Bytes& reference) override;

private:
    // How often a write looks again when the item it picked went meanwhile.
    static constexpr int kWriteAttempts = 3;
    using Items = std::vector<SecretStore::Item>;

    // The attributes that identify an item: the query without accessibility or synchronizable.
    SecretStore::Attributes identity(const std::optional<std::string>& key) const;
    // The items of exactly that identity (an identity without access group matches no item
    // that has one).
    std::expected<Items, platform::Error> find(const SecretStore::Attributes& identity);
    // Sets the keyed item's secret, making the item when there is none; over duplicates, sets
    // one and deletes the others.
    bool write(const std::string& key, const Bytes& value);
    // The secret of the most recently modified item of that identity.
    std::optional<Bytes> latestSecret(const SecretStore::Attributes& identity);
    // Makes the keyed item, or the item called `account`, with a new reference.
    std::expected<SecretStore::Item, platform::Error> create(const SecretStore::Attributes& attributes,
                                                             const Bytes& value);
    // True when none of the items is left; one that another writer deleted first counts as
    // deleted.
    bool deleteAll(const Items& items, const SecretStore::Attributes& identity);
    std::expected<std::vector<std::string>, KeychainError> allKeys();

    static void printDiagnostic(std::string_view text);

    const std::shared_ptr<SecretStore> store_;
    platform::Guarded<std::string> service_;
    platform::Guarded<std::optional<std::string>> accessGroup_;
    platform::Guarded<bool> synchronizable_;
    platform::Guarded<Accessibility> accessibility_;
};

}  // namespace bedrune
