#pragma once

#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <expected>
#include <string>

#include "BoundedCalls.h"
#include "GLibPointers.h"
#include "platform/error/Error.h"
#include "platform/keychain/KeychainOptions.h"

namespace platform {

// One keychain operation against the Secret Service: a service proxy of its own and the default
// collection, unlocked or else an error. libsecret always reaches the service over the
// process-wide session bus connection; the operation's proxies hold it only while it runs.
class SecretServiceOperation {
public:
    // Connects and finds the unlocked default collection.
    static std::expected<std::unique_ptr<SecretServiceOperation>, Error> begin(
        const KeychainOptions& options);

    ~SecretServiceOperation();

    SecretService* service() const { return service_.get(); }
    SecretCollection* collection() const { return collection_.get(); }
    // The default collection was locked when the operation began, and the prompt unlocked it.
    bool wasUnlocked() const { return wasUnlocked_; }

    // Runs one asynchronous call bounded by the options' call time-out.
    BoundedCalls::Outcome call(const BoundedCalls::Start& start);

    // The error of a finished call; a cancellation by a time-out reads as timedOut.
    Error failure(const BoundedCalls::Outcome& outcome, const GError* error) const;

    explicit SecretServiceOperation(const KeychainOptions& options);

private:
    std::expected<void, Error> openService();
    std::expected<void, Error> openDefaultCollection();
    std::expected<void, Error> ensureUnlocked();

    const KeychainOptions& options_;
    BoundedCalls calls_;
    glib::ObjectPtr<SecretService> service_;
    glib::ObjectPtr<SecretCollection> collection_;
    bool wasUnlocked_ = false;
};

}  // namespace platform
