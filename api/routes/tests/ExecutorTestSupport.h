#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "codrel/ErrorResponse.h"
#include "codrel/ExecutorConfiguration.h"
#include "parlon/APIExecutor.h"
#include "parlon/AuthorizationExecutor.h"
#include "parlon/DeviceMetadata.h"
#include "parlon/ExecutorHandlers.h"
#include "testbed/FakeBackend.h"
#include "testbed/SharedSessionTrust.h"

namespace parlon::test {

// One throw-away authority per process, whose root the shared session trusts.
inline const testbed::TestCertificateAuthority& authority() {
    static const auto* const instance = [] {
        auto* made = new testbed::TestCertificateAuthority();
        testbed::trustInSharedSession(*made);
        return made;
    }();
    return *instance;
}

// Set up before the first test, so that no test reaches the shared session before it trusts
// the authority.
class AuthorityEnvironment : public ::testing::Environment {
public:
    void SetUp() override { authority(); }
};
inline ::testing::Environment* const kAuthorityEnvironment =
    ::testing::AddGlobalTestEnvironment(new AuthorityEnvironment);

inline DeviceMetadata deviceMetadata() {
    return DeviceMetadata("1.0", "linux", "12", "UTC", "desk", "device-1", "Debian", "12", "Acme", "Box");
}

inline codrel::ExecutorConfiguration pinnedTo(const testbed::FakeBackend& backend) {
    return {backend.domain(), "Tavrin/1", codrel::PinningMode::certificates({"127.0.0.1"})};
}

inline std::shared_ptr<APIExecutor> apiExecutor(const testbed::FakeBackend& backend) {
    return *APIExecutor::create(pinnedTo(backend), deviceMetadata());
}

inline std::shared_ptr<AuthorizationExecutor> authorizationExecutor(const testbed::FakeBackend& backend) {
    return *AuthorizationExecutor::create(pinnedTo(backend), IdentifiedMetadata(deviceMetadata(), "udid-1"));
}

// What the handlers of one executor call saw, and how often they were called.
template <class T>
class Outcome {
public:
    ExecutorCompletion<T> completion() {
        return [this](std::optional<T> value, std::optional<codrel::HeaderFields> headers) {
            std::lock_guard lock(mutex_);
            ++calls_;
            value_ = std::move(value);
            headers_ = std::move(headers);
            changed_.notify_all();
        };
    }
    ExecutorErrorHandler errorHandler() {
        return [this](platform::Error error, std::optional<std::vector<codrel::ErrorResponse>> errors,
                      std::optional<codrel::HeaderFields> headers) {
            std::lock_guard lock(mutex_);
            ++calls_;
            error_ = std::move(error);
            errors_ = std::move(errors);
            headers_ = std::move(headers);
            changed_.notify_all();
        };
    }

    // True once a handler ran.
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(15), [this] { return calls_ > 0; });
    }

    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::optional<T> value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    std::optional<platform::Error> error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }
    std::optional<std::vector<codrel::ErrorResponse>> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    std::optional<codrel::HeaderFields> headers() const {
        std::lock_guard lock(mutex_);
        return headers_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    std::optional<T> value_;
    std::optional<platform::Error> error_;
    std::optional<std::vector<codrel::ErrorResponse>> errors_;
    std::optional<codrel::HeaderFields> headers_;
};

}  // namespace parlon::test
