#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "bedrune/KeychainManageable.h"
#include "parlon/Credential.h"
#include "platform/error/Error.h"

namespace gorvath {

// The VPN credential, kept in the Secret Service under "credential" in its enciphered stored form
// (never in a settings file). An absent item and an empty text both mean no credential.
class CredentialStore {
public:
    static constexpr std::string_view kCredentialKey = "credential";

    explicit CredentialStore(std::shared_ptr<bedrune::KeychainManageable> keychain) : keychain_(std::move(keychain)) {}

    // Whether any text is stored, deciphered or not.
    bool hasCredential() const;
    // The stored credential deciphered with the passphrase; none when absent or unreadable.
    std::optional<parlon::Credential> credential(std::string_view passphrase) const;
    // failedToEncrypt when it cannot be enciphered, KeychainError::unexpected when the Secret
    // Service refuses the write (locked or unreachable); nothing is stored then.
    std::expected<void, platform::Error> store(const parlon::Credential& credential, std::string_view passphrase);
    void remove();

private:
    const std::shared_ptr<bedrune::KeychainManageable> keychain_;
};

}  // namespace gorvath
