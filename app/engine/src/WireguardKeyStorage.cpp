/*
 * Provides one WireGuard private key, kept in the keychain as base64 text and cached in memory
 * after its first successful use. Both the private and the public accessor go through key(), which
 * returns the cached key or lets storedOrNewKey() read or make one. A damaged item is overwritten
 * in place, while a keychain failure goes back to the caller and leaves the cache empty.
 */
#include "tavrin/WireguardKeyStorage.h"

#include <openssl/crypto.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/describe/Describe.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainSchema.h"
#include "tavrin/Constants.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The same attributes serve the search and the creation, so a created item is found by the next
// search. Changing one would stop the search matching items stored earlier, and a new key would be
// made.
platform::KeychainAttributes wireguardKeyAttributes() {
    return {
        {std::string(platform::KeychainSchema::service), std::string(WireguardKeyStorage::kKeychainService)},
        {std::string(platform::KeychainSchema::account), std::string(WireguardKeyStorage::kKey)},
        {std::string(platform::KeychainSchema::accessGroup), std::string(Constants::groupBundleID)}};
}

// A buffer that held key text, wiped before it goes.
struct WipedBytes {
    Bytes bytes;
    ~WipedBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

}  // namespace

std::shared_ptr<WireguardKeyStorage> WireguardKeyStorage::shared() {
    static const std::shared_ptr<WireguardKeyStorage> instance = create(platform::Keychain::create());
    return instance;
}

std::shared_ptr<WireguardKeyStorage> WireguardKeyStorage::create(
    std::shared_ptr<platform::Keychain> keychain) {
    return std::make_shared<WireguardKeyStorage>(Private{}, std::move(keychain));
}

WireguardKeyStorage::WireguardKeyStorage(Private, std::shared_ptr<platform::Keychain> keychain)
    : keychain_(std::move(keychain)) {}

std::expected<pelorin::PrivateKey, platform::Error> WireguardKeyStorage::privateKey() { return key(); }

// An empty string means that no key could be provided or derived; the reason goes only to the log.
std::string WireguardKeyStorage::publicKey() const {
    auto privateKey = key();
    if (!privateKey) return {};
    auto publicKey = privateKey->publicKey();
    if (!publicKey) {
        log("Cannot derive the WireGuard public key: " + platform::describe(publicKey.error()));
        return {};
    }
    return publicKey->base64Key();
}

std::expected<pelorin::PrivateKey, platform::Error> WireguardKeyStorage::key() const {
    // Held across the keychain work as well, so that two first callers cannot each make a key.
    std::lock_guard lock(mutex_);
    if (key_) return *key_;
    auto key = storedOrNewKey();
    if (!key) {
        log("Cannot provide the WireGuard key: " + platform::describe(key.error()));
        return key;
    }
    // Only a success is cached; after an error the next call tries the keychain again.
    key_ = *key;
    return key;
}

std::expected<pelorin::PrivateKey, platform::Error> WireguardKeyStorage::storedOrNewKey() const {
    const auto attributes = wireguardKeyAttributes();
    auto items = keychain_->search(attributes);
    if (!items) return std::unexpected(std::move(items.error()));

    // The item to replace when it holds no key; none when there is no item yet.
    std::optional<std::string> damagedItem;
    if (const platform::KeychainItem* item = platform::mostRecentlyModified(*items)) {
        auto secret = keychain_->secret(item->id);
        // A failed read proves no damage, so it ends here instead of replacing a key that may be
        // good.
        if (!secret) return std::unexpected(std::move(secret.error()));
        WipedBytes text{std::move(*secret)};
        if (auto stored = pelorin::BaseKey::fromBase64(
                std::string_view(reinterpret_cast<const char*>(text.bytes.data()), text.bytes.size()))) {
            return pelorin::PrivateKey(*stored);
        }
        log("The stored WireGuard key is damaged; a new key replaces it");
        damagedItem = item->id;
    }

    auto made = pelorin::PrivateKey::generate();
    if (!made) return made;
    std::string base64 = made->base64Key();
    WipedBytes secret{Bytes(base64.begin(), base64.end())};
    OPENSSL_cleanse(base64.data(), base64.size());
    if (damagedItem) {
        // Stored before it is returned: a key that could not be saved is never handed out.
        if (auto replaced = keychain_->setSecret(*damagedItem, secret.bytes); !replaced) {
            return std::unexpected(std::move(replaced.error()));
        }
    } else if (auto created = keychain_->createItem(std::string(kKeychainService), attributes, secret.bytes);
               !created) {
        return std::unexpected(std::move(created.error()));
    }
    log("Made a new WireGuard key");
    return made;
}

}  // namespace tavrin
