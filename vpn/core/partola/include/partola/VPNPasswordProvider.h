#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/KeychainManager.h"
#include "bedrune/SecretStore.h"

namespace partola {

// Keeps the IKEv2 password in one keychain item and hands out the item's persistent reference,
// which is what the system VPN manager takes instead of the password.
class VPNPasswordProvider {
    struct Private {
        explicit Private() = default;
    };

public:
    using Bytes = std::vector<std::uint8_t>;

    // The item's key (account).
    static constexpr std::string_view kPasswordKey = "password";

    // Items of the service and access group, readable while unlocked, not synchronised; in the
    // session's Secret Service, or in the given store.
    static std::shared_ptr<VPNPasswordProvider> create(const std::string& serviceID, const std::string& accessGroup);
    static std::shared_ptr<VPNPasswordProvider> create(const std::string& serviceID, const std::string& accessGroup,
                                                       std::shared_ptr<bedrune::SecretStore> store);

    VPNPasswordProvider(Private, std::shared_ptr<bedrune::KeychainManager> keychainManager);

    // Stores the password unless the item already holds exactly it.
    void setupPassword(const std::string& password);
    // The stored item's persistent reference; none without an item or when the keychain refuses.
    std::optional<Bytes> obtainCurrentPassword();
    // Stores the password and gives the item's reference; none when the password could not be
    // stored, so that nobody is handed a reference to an older password.
    std::optional<Bytes> provide(const std::string& password);

private:
    // True when the item holds the password afterwards.
    bool store(const std::string& password);

    const std::shared_ptr<bedrune::KeychainManager> keychainManager_;
};

}  // namespace partola
