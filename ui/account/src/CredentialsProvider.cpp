/*
 * Keeps one login and password pair in the keychain and does the keychain work away from the
 * caller's thread. Reading, storing and removing go through enqueue, which runs them one at a time
 * on a serial queue and then calls the completion on the main queue. A read therefore sees the
 * result of a store that was queued before it.
 */
#include "facetta/CredentialsProvider.h"

#include <utility>

#include "bedrune/KeychainManager.h"
#include "facetta/Environment.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {
namespace {

// Both create overloads use these settings, so a provider given its own store is configured like
// the default one.
void configureCredentialItems(bedrune::KeychainSettings& settings) {
    settings.setService(Environment::serviceIdentifier());
    settings.setAccessGroup(Environment::groupBundleIdentifier());
    settings.setSynchronizable(false);
    settings.setAccessibility(bedrune::Accessibility::unlocked(true));
}

bedrune::SecretStore::Bytes credentialBytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::shared_ptr<CredentialsProvider> CredentialsProvider::create() {
    return std::make_shared<CredentialsProvider>(Private{},
                                                 bedrune::KeychainManager::with(configureCredentialItems));
}

std::shared_ptr<CredentialsProvider> CredentialsProvider::create(
    std::shared_ptr<bedrune::SecretStore> store) {
    return std::make_shared<CredentialsProvider>(
        Private{}, bedrune::KeychainManager::with(configureCredentialItems, std::move(store)));
}

CredentialsProvider::CredentialsProvider(Private, std::shared_ptr<bedrune::KeychainManager> keychain)
    : keychain_(std::move(keychain)), queue_(platform::DispatchQueue::serial("CredentialsProvider")) {}

void CredentialsProvider::enqueue(std::function<void(bedrune::KeychainManager&)> work,
                                  std::function<void()> completion) {
    // The job captures the keychain manager and not the provider, so queued work still finishes
    // after the provider is released.
    queue_->async([keychain = keychain_, work = std::move(work), completion = std::move(completion)] {
        work(*keychain);
        if (completion) platform::DispatchQueue::main()->async(completion);
    });
}

void CredentialsProvider::read(std::function<void(StoredCredentials)> completion) {
    // Two callbacks share this result: the first fills it on the serial queue, the second moves it
    // out on the main queue. They never overlap, because the completion is posted after the work
    // returns, so no lock is needed.
    auto read = std::make_shared<StoredCredentials>();
    enqueue(
        [read](bedrune::KeychainManager& keychain) {
            read->login = keychain.string(std::string(kLoginKey));
            read->password = keychain.string(std::string(kPasswordKey));
        },
        [read, completion = std::move(completion)] {
            if (completion) completion(std::move(*read));
        });
}

// The password comes before the login in the parameters; both are strings, so the compiler will
// not catch a swap. A failed insert is logged, and the completion, which carries no outcome, still
// runs.
void CredentialsProvider::store(std::string password, std::string login, std::function<void()> completion) {
    enqueue(
        [password = std::move(password), login = std::move(login)](bedrune::KeychainManager& keychain) {
            if (!keychain.insert(std::string(kPasswordKey), credentialBytes(password))) {
                log("Could not store " + std::string(kPasswordKey));
            }
            if (!keychain.insert(std::string(kLoginKey), credentialBytes(login))) {
                log("Could not store " + std::string(kLoginKey));
            }
        },
        std::move(completion));
}

void CredentialsProvider::remove(std::function<void()> completion) {
    enqueue(
        [](bedrune::KeychainManager& keychain) {
            // The loop goes on after a failure, so one key that cannot be removed does not keep
            // the other in place.
            for (const std::string_view key : {kPasswordKey, kLoginKey}) {
                if (!keychain.remove(std::string(key))) log("Could not remove " + std::string(key));
            }
        },
        std::move(completion));
}

}  // namespace facetta
