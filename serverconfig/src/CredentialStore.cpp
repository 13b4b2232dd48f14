#include "gorvath/CredentialStore.h"

#include <string>

#include "bedrune/KeychainError.h"
#include "gorvath/Cipherer.h"
#include "gorvath/GorvathError.h"
#include "gorvath/StoredCredential.h"

namespace gorvath {

namespace {

const std::string kKey(CredentialStore::kCredentialKey);

}  // namespace

bool CredentialStore::hasCredential() const {
    const auto text = keychain_->string(kKey);
    return text && !text->empty();
}

std::optional<parlon::Credential> CredentialStore::credential(std::string_view passphrase) const {
    const auto text = keychain_->string(kKey);
    if (!text || text->empty()) return std::nullopt;
    return Cipherer().decrypt<parlon::Credential>(*text, passphrase);
}

std::expected<void, platform::Error> CredentialStore::store(const parlon::Credential& credential,
                                                            std::string_view passphrase) {
    const auto text = Cipherer().encrypt(StoredCredential{credential}, passphrase);
    if (!text) return std::unexpected(makeError(GorvathError::failedToEncrypt));
    if (!keychain_->insert(kKey, bedrune::KeychainManageable::Bytes(text->begin(), text->end()))) {
        return std::unexpected(platform::Error::from(bedrune::KeychainError::unexpected));
    }
    return {};
}

void CredentialStore::remove() { keychain_->remove(kKey); }

}  // namespace gorvath
