#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/KeychainManageable.h"
#include "parlon/Credential.h"
#include "platform/base/Guarded.h"
#include "platform/error/Error.h"

namespace gorvath {

// The VPN credential, kept in the Secret Service under "credential" in its enciphered stored form
// (never in a settings file). An absent item and an empty text both mean no credential.
//
// Every connect needs the credential, and a Secret Service read is two calls of several bus round
// trips each: the text read or written here is kept in memory until it is replaced or removed
// here. Only this class writes the item, so the kept text is the stored one. An absent or
// unreadable item is never kept: the next question asks the Secret Service again.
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
    struct Kept {
        std::optional<std::string> text;
        // Counts writes and removals, so that a read that overlapped one keeps nothing.
        std::uint64_t changes = 0;
    };

    std::optional<std::string> storedText() const;

    const std::shared_ptr<bedrune::KeychainManageable> keychain_;
    mutable platform::Guarded<Kept> kept_;
};

}  // namespace gorvath
