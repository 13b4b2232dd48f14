#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"

namespace bedrune {
class KeychainManager;
class SecretStore;
}  // namespace bedrune

namespace platform {
class DispatchQueue;
}

namespace facetta {

// The sign-in credentials the user asked to be remembered, as read from the keychain.
struct StoredCredentials {
    std::optional<std::string> login;
    std::optional<std::string> password;
    // Both entries present and not empty.
    bool hasStoredCredentials() const { return login && !login->empty() && password && !password->empty(); }
};

// The keychain entries "userLogin" and "userPassword" of the remembered sign-in. Keychain calls
// block on the Secret Service, so they run on a serial queue of the provider's own, in the order
// asked, and every answer comes on the main queue. A refused write is logged by entry name only.
class CredentialsProvider : public bedrune::Loggable<CredentialsProvider> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "CredentialsProvider";
    static constexpr std::string_view kLoginKey = "userLogin";
    static constexpr std::string_view kPasswordKey = "userPassword";

    // The keychain of the service and access group the environment was configured with; a store
    // stands in for the Secret Service of the session.
    static std::shared_ptr<CredentialsProvider> create();
    static std::shared_ptr<CredentialsProvider> create(std::shared_ptr<bedrune::SecretStore> store);
    CredentialsProvider(Private, std::shared_ptr<bedrune::KeychainManager> keychain);

    const std::shared_ptr<bedrune::KeychainManager>& keychain() const { return keychain_; }

    void read(std::function<void(StoredCredentials)> completion);
    // The password first, then the login.
    void store(std::string password, std::string login, std::function<void()> completion = {});
    // "userPassword", then "userLogin".
    void remove(std::function<void()> completion = {});

private:
    // Runs the work on the keychain's queue and its completion after it on the main queue.
    void enqueue(std::function<void(bedrune::KeychainManager&)> work, std::function<void()> completion);

    const std::shared_ptr<bedrune::KeychainManager> keychain_;
    const std::shared_ptr<platform::DispatchQueue> queue_;
};

}  // namespace facetta
