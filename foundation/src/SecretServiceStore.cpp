/*
 * Implements the store by forwarding each call to the keychain with its arguments unchanged.
 * Results and errors come back as the keychain gives them, with no retry, caching or translation
 * here. Items are found by attributes, while reading, changing or deleting a particular one goes
 * by its id.
 */
#include "SecretServiceStore.h"

namespace bedrune {

std::shared_ptr<SecretServiceStore> SecretServiceStore::create() {
    return std::make_shared<SecretServiceStore>(Private{}, platform::Keychain::create());
}

std::expected<std::vector<SecretStore::Item>, platform::Error> SecretServiceStore::search(
    const Attributes& attributes) {
    return keychain_->search(attributes);
}

// The result has three forms, which callers must tell apart: an error, an empty optional, or the
// bytes.
std::expected<std::optional<SecretStore::Bytes>, platform::Error> SecretServiceStore::lookup(
    const Attributes& attributes) {
    return keychain_->lookup(attributes);
}

std::expected<SecretStore::Bytes, platform::Error> SecretServiceStore::secret(const std::string& id) {
    return keychain_->secret(id);
}

std::expected<SecretStore::Item, platform::Error> SecretServiceStore::createItem(const std::string& label,
                                                                                 const Attributes& attributes,
                                                                                 const Bytes& secret) {
    return keychain_->createItem(label, attributes, secret);
}

std::expected<void, platform::Error> SecretServiceStore::setSecret(const std::string& id,
                                                                   const Bytes& secret) {
    return keychain_->setSecret(id, secret);
}

// The outcome for an unknown id is the keychain's to decide; nothing is checked beforehand.
std::expected<void, platform::Error> SecretServiceStore::deleteItem(const std::string& id) {
    return keychain_->deleteItem(id);
}

}  // namespace bedrune
