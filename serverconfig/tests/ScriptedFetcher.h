/*
 * Lets a test decide when and how a credential or DNS guard request is answered. Completions from
 * the code under test wait in one list per kind of request and leave oldest first when the test
 * answers. The mutex guards both lists, and completions run on the answering thread with the mutex
 * released.
 */
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "bedrune/KeychainManager.h"
#include "bedrune_testing/FakeSecretStore.h"
#include "gorvath/BackendFetching.h"
#include "gorvath/CredentialStore.h"
#include "gorvath/Passphrases.h"
#include "testbed/Recorder.h"

namespace gorvath::test {

// Stands in for the data fetcher in the lookup, session and guard tests: keeps each completion
// until the test answers it, and, as the fetcher does, stores a credential it hands out.
class ScriptedFetcher : public CredentialObtaining, public DNSGuardFetching {
public:
    explicit ScriptedFetcher(std::shared_ptr<CredentialStore> store) : store_(std::move(store)) {}

    void obtainCredential(BackendCompletion<parlon::Credential> completion) override {
        {
            // The completion is queued before the call is recorded, so a test that has seen the
            // count rise can answer at once.
            std::lock_guard lock(mutex_);
            credentialCompletions_.push_back(std::move(completion));
        }
        credentialCalls.record(1);
    }
    void obtainDNSGuardDomains(BackendCompletion<parlon::DNSGuard> completion) override {
        {
            std::lock_guard lock(mutex_);
            dnsCompletions_.push_back(std::move(completion));
        }
        dnsCalls.record(1);
    }

    void answerCredential(BackendResult<parlon::Credential> result) {
        auto completion = take(credentialCompletions_);
        // Stored before the completion runs, so whatever the completion triggers already finds the
        // credential. A failed result, or a fetcher made with a null store, stores nothing.
        if (result && store_) {
            ASSERT_TRUE(store_->store(*result, kKeyPassphrase).has_value());
        }
        completion(std::move(result));
    }
    void answerDNSGuard(BackendResult<parlon::DNSGuard> result) { take(dnsCompletions_)(std::move(result)); }

    testbed::Recorder<int> credentialCalls;
    testbed::Recorder<int> dnsCalls;

private:
    // The list must not be empty: a call has to arrive before it is answered. The lock ends on
    // return, so a completion may issue a new request without deadlocking.
    template <class C>
    C take(std::vector<C>& list) {
        std::lock_guard lock(mutex_);
        C first = std::move(list.front());
        list.erase(list.begin());
        return first;
    }

    std::shared_ptr<CredentialStore> store_;
    std::mutex mutex_;
    std::vector<BackendCompletion<parlon::Credential>> credentialCompletions_;
    std::vector<BackendCompletion<parlon::DNSGuard>> dnsCompletions_;
};

inline std::shared_ptr<bedrune::KeychainManager> fakeKeychain(std::shared_ptr<bedrune::FakeSecretStore> store) {
    return bedrune::KeychainManager::with(
        [](bedrune::KeychainSettings& settings) {
            settings.setService("com.tavrin.tests.gorvath");
            settings.setSynchronizable(false);
            settings.setAccessibility(bedrune::Accessibility::unlocked(false));
        },
        std::move(store));
}

}  // namespace gorvath::test
