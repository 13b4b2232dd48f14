/*
 * Keeps the VPN credential enciphered in the keychain, with a copy of that enciphered text in
 * memory to spare repeated keychain reads. The credential itself is deciphered anew on each
 * request. A change counter ties the copy to the keychain: store and remove raise it, and a read
 * keeps its text only if the count has not moved.
 */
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

std::optional<std::string> CredentialStore::storedText() const {
    const auto [text, changes] = kept_.get();
    if (text) return text;
    auto read = keychain_->string(kKey);
    if (!read || read->empty()) return std::nullopt;
    // If the count was 4 when the read began and a store has since made it 5, the text read may be
    // outdated: it is still returned, but not kept.
    kept_.with([&](Kept& kept) {
        if (kept.changes == changes) kept.text = read;
    });
    return read;
}

bool CredentialStore::hasCredential() const { return storedText().has_value(); }

std::optional<parlon::Credential> CredentialStore::credential(std::string_view passphrase) const {
    const auto text = storedText();
    if (!text) return std::nullopt;
    return Cipherer().decrypt<parlon::Credential>(*text, passphrase);
}

std::expected<void, platform::Error> CredentialStore::store(const parlon::Credential& credential,
                                                            std::string_view passphrase) {
    const auto text = Cipherer().encrypt(StoredCredential{credential}, passphrase);
    if (!text) return std::unexpected(makeError(GorvathError::failedToEncrypt));
    // Whatever the outcome, a text kept from before may no longer be the stored one.
    const bool written = keychain_->insert(kKey, bedrune::KeychainManageable::Bytes(text->begin(), text->end()));
    kept_.with([&](Kept& kept) {
        ++kept.changes;
        kept.text = written ? std::optional<std::string>(*text) : std::nullopt;
    });
    if (!written) return std::unexpected(platform::Error::from(bedrune::KeychainError::unexpected));
    return {};
}

void CredentialStore::remove() {
    keychain_->remove(kKey);
    // The count is raised after the keychain removal. Raised before it, a read starting in between
    // could fetch the old text, find the count unchanged and keep a removed credential.
    kept_.with([](Kept& kept) {
        ++kept.changes;
        kept.text.reset();
    });
}

}  // namespace gorvath
