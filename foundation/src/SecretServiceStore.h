/*
 * Declares a store that adapts the keychain to the SecretStore interface, so callers can depend on
 * the interface alone.
 */
#pragma once

#include <memory>

#include "bedrune/SecretStore.h"
#include "platform/keychain/Keychain.h"

namespace bedrune {

// The SecretStore of the program: the Secret Service of the session, through platform/keychain.
class SecretServiceStore : public SecretStore {
    // Lets make_shared reach the public constructor while only the class itself can name this
    // type. The explicit constructor keeps outsiders from passing a plain {} instead.
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<SecretServiceStore> create();

    // The keychain must not be null, as the methods use it without a check.
    SecretServiceStore(Private, std::shared_ptr<platform::Keychain> keychain)
        : keychain_(std::move(keychain)) {}

    std::expected<std::vector<Item>, platform::Error> search(const Attributes& attributes) override;
    std::expected<std::optional<Bytes>, platform::Error> lookup(const Attributes& attributes) override;
    std::expected<Bytes, platform::Error> secret(const std::string& id) override;
    std::expected<Item, platform::Error> createItem(const std::string& label, const Attributes& attributes,
                                                    const Bytes& secret) override;
    std::expected<void, platform::Error> setSecret(const std::string& id, const Bytes& secret) override;
    std::expected<void, platform::Error> deleteItem(const std::string& id) override;

private:
    // Fixed at construction, so the pointer itself can be read from several threads without a
    // lock.
    const std::shared_ptr<platform::Keychain> keychain_;
};

}  // namespace bedrune
