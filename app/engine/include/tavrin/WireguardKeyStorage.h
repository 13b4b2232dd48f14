#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "conduxa/PublicKeyProviding.h"
#include "pelorin/PrivateKeyProvidable.h"

namespace platform {
class Keychain;
}

namespace tavrin {

// The device's WireGuard private key, made once on first use and kept in the Secret Service
// (one item of the application group, account "wireguard.key", holding the key's Base64 text), so
// that every WireGuard connection and every start uses the same key. The VPN core reads its public
// key for the backend, the WireGuard back-end the private key for the tunnel.
//
// It fails closed: a new key is made only when the keyring, reachable and unlocked, holds none or
// holds text that is no key. A locked or unreachable keyring is an error and leaves the stored
// item alone. Once read or made, the key stays in memory, so that concurrent first reads and the
// public and private reads of one connection always agree.
class WireguardKeyStorage : public pelorin::PrivateKeyProvidable,
                            public conduxa::PublicKeyProviding,
                            public bedrune::Loggable<WireguardKeyStorage> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "WireguardKeyStorage";
    // Its own service, so that clearing the backend tokens never takes the key along.
    static constexpr std::string_view kKeychainService = "tavrin.wireguard";
    static constexpr std::string_view kKey = "wireguard.key";

    // The process's store, over the session's Secret Service.
    static std::shared_ptr<WireguardKeyStorage> shared();
    static std::shared_ptr<WireguardKeyStorage> create(std::shared_ptr<platform::Keychain> keychain);

    WireguardKeyStorage(Private, std::shared_ptr<platform::Keychain> keychain);

    std::expected<pelorin::PrivateKey, platform::Error> privateKey() override;
    // The empty text when there is no key to give (the failure is logged).
    std::string publicKey() const override;

private:
    // The key in memory, or else the stored or a new one, kept in memory from then on.
    std::expected<pelorin::PrivateKey, platform::Error> key() const;
    std::expected<pelorin::PrivateKey, platform::Error> storedOrNewKey() const;

    const std::shared_ptr<platform::Keychain> keychain_;
    mutable std::mutex mutex_;
    mutable std::optional<pelorin::PrivateKey> key_;
};

}  // namespace tavrin
