#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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
#include "testbed/Recorder.h"
#include "testbed/SharedSessionTrust.h"

namespace parlon::test {

// The process's one throw-away authority, whose root the shared session trusts.
inline const testbed::TestCertificateAuthority& authority() { return testbed::sharedSessionAuthority(); }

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

// Tells when the last copy of the handlers that captured its token is gone: from then on none of
// them can run again, so a count of calls taken afterwards is final.
class HandlerRelease {
public:
    // For the handlers to capture.
    std::shared_ptr<const void> token() const { return token_; }

    // True once every captured token is gone; drops this object's own token first.
    bool waitForRelease() {
        token_.reset();
        return released_->waitForCount(1, std::chrono::seconds(15));
    }

private:
    struct Signal {
        explicit Signal(std::shared_ptr<testbed::Recorder<bool>> released) : released(std::move(released)) {}
        Signal(const Signal&) = delete;
        Signal& operator=(const Signal&) = delete;
        ~Signal() { released->record(true); }

        std::shared_ptr<testbed::Recorder<bool>> released;
    };

    std::shared_ptr<testbed::Recorder<bool>> released_ = std::make_shared<testbed::Recorder<bool>>();
    std::shared_ptr<const void> token_ = std::make_shared<Signal>(released_);
};

// What the handlers of one executor call saw, call by call.
template <class T>
class Outcome {
public:
    struct Call {
        std::optional<T> value;
        std::optional<platform::Error> error;
        std::optional<std::vector<codrel::ErrorResponse>> errors;
        std::optional<codrel::HeaderFields> headers;
    };

    ExecutorCompletion<T> completion() {
        return [calls = calls_, token = release_.token()](std::optional<T> value,
                                                          std::optional<codrel::HeaderFields> headers) {
            calls->record(Call{std::move(value), std::nullopt, std::nullopt, std::move(headers)});
        };
    }
    ExecutorErrorHandler errorHandler() {
        return [calls = calls_, token = release_.token()](
                   platform::Error error, std::optional<std::vector<codrel::ErrorResponse>> errors,
                   std::optional<codrel::HeaderFields> headers) {
            calls->record(Call{std::nullopt, std::move(error), std::move(errors), std::move(headers)});
        };
    }

    // True once a handler ran.
    bool wait() { return calls_->waitForCount(1, std::chrono::seconds(15)); }

    // Succeeds when the executor has let go of both handlers after exactly one call between them.
    ::testing::AssertionResult endedOnce() {
        if (!release_.waitForRelease()) return ::testing::AssertionFailure() << "the handlers are still held";
        if (calls_->count() != 1) return ::testing::AssertionFailure() << calls_->count() << " handler calls";
        return ::testing::AssertionSuccess();
    }

    int calls() const { return static_cast<int>(calls_->count()); }
    // Of the last call.
    std::optional<T> value() const { return last().value; }
    std::optional<platform::Error> error() const { return last().error; }
    std::optional<std::vector<codrel::ErrorResponse>> errors() const { return last().errors; }
    std::optional<codrel::HeaderFields> headers() const { return last().headers; }

private:
    Call last() const {
        auto calls = calls_->values();
        return calls.empty() ? Call{} : std::move(calls.back());
    }

    std::shared_ptr<testbed::Recorder<Call>> calls_ = std::make_shared<testbed::Recorder<Call>>();
    HandlerRelease release_;
};

}  // namespace parlon::test
