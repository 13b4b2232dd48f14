#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "gorvath/BackendResult.h"
#include "parlon/ProviderAccess.h"
#include "platform/dispatch/DispatchQueue.h"
#include "testbed/Recorder.h"

namespace gorvath::test {

// One backend operation as a test scripts it. Calls are held until the test answers them, or,
// once it has set an answer, answered with it on the global pool, as the backend client answers.
template <class T>
class ScriptedOperation {
public:
    // Every later call gets `result`, on the global pool.
    void answerWith(BackendResult<T> result) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(result);
    }
    // Answers the oldest held call on this thread; the call must have been made.
    void answerHeld(BackendResult<T> result) {
        parlon::AccessCompletion<T> completion;
        {
            std::lock_guard lock(mutex_);
            ASSERT_FALSE(held_.empty()) << "no call is waiting for an answer";
            completion = std::move(held_.front());
            held_.pop_front();
        }
        completion(std::move(result));
    }

    parlon::RequestId call(parlon::AccessCompletion<T> completion) {
        std::optional<BackendResult<T>> answer;
        {
            std::lock_guard lock(mutex_);
            answer = answer_;
            if (!answer) held_.push_back(std::move(completion));
        }
        calls.record(1);
        if (answer) {
            platform::DispatchQueue::global()->async(
                [completion = std::move(completion), answer = std::move(*answer)]() mutable {
                    completion(std::move(answer));
                });
        }
        return parlon::RequestId::next();
    }

    testbed::Recorder<int> calls;

private:
    std::mutex mutex_;
    std::optional<BackendResult<T>> answer_;
    std::deque<parlon::AccessCompletion<T>> held_;
};

// The four access interfaces the provider sees of the backend client, scripted by the test: the
// five operations the provider uses, and no events monitor unless the test gives one. Any other
// operation fails the test.
class ScriptedAccess : public parlon::ProviderAccess {
public:
    std::shared_ptr<parlon::EventsMonitor> eventsMonitor() const override { return monitor; }

    parlon::RequestId fetchLocationsCategories(
        parlon::AccessCompletion<std::shared_ptr<const parlon::LocationResponse>> completion) override {
        return categories.call(std::move(completion));
    }
    parlon::RequestId fetchLocationsAddress(
        parlon::AccessCompletion<std::vector<parlon::LocationAddress>> completion) override {
        return addresses.call(std::move(completion));
    }
    parlon::RequestId obtainConfigs(const std::vector<parlon::ServerConfigType>& types,
                                    parlon::AccessCompletion<parlon::ConfigsResponse> completion) override {
        configTypes.record(types);
        return configs.call(std::move(completion));
    }
    parlon::RequestId credential(parlon::AccessCompletion<parlon::Credential> completion) override {
        return credentials.call(std::move(completion));
    }
    parlon::RequestId obtainDNSGuardDomains(parlon::AccessCompletion<parlon::DNSGuard> completion) override {
        return dnsGuard.call(std::move(completion));
    }

    void cancel(parlon::RequestId) override { ADD_FAILURE() << "the provider cancels no request"; }

    parlon::RequestId fetchLocations(parlon::AccessCompletion<std::vector<parlon::Location>> c) override {
        return unscripted(std::move(c));
    }
    parlon::RequestId locationsLastChange(parlon::AccessCompletion<parlon::LocationTimestamp> c) override {
        return unscripted(std::move(c));
    }
    parlon::RequestId fetchOptimalLocation(parlon::AccessCompletion<parlon::Region> c) override {
        return unscripted(std::move(c));
    }
    parlon::RequestId obtainVPNServer(const std::string&, const std::string&, int,
                                      parlon::AccessCompletion<parlon::VPNServer> c) override {
        return unscripted(std::move(c));
    }
    parlon::RequestId obtainProxyServer(const std::string&, const std::string&, int,
                                        parlon::AccessCompletion<parlon::ProxyServer> c) override {
        return unscripted(std::move(c));
    }
    parlon::RequestId obtainWireGuardServer(const std::string&, const std::string&, int, const std::string&,
                                            parlon::AccessCompletion<parlon::VPNServer> c) override {
        return unscripted(std::move(c));
    }
    parlon::RequestId defaults(parlon::AccessCompletion<parlon::DefaultValues> c) override {
        return unscripted(std::move(c));
    }
    parlon::RequestId account(parlon::AccessCompletion<parlon::Account> c) override { return unscripted(std::move(c)); }
    parlon::RequestId version(parlon::AccessCompletion<parlon::AppVersion> c) override {
        return unscripted(std::move(c));
    }

    ScriptedOperation<std::shared_ptr<const parlon::LocationResponse>> categories;
    ScriptedOperation<std::vector<parlon::LocationAddress>> addresses;
    ScriptedOperation<parlon::ConfigsResponse> configs;
    ScriptedOperation<parlon::Credential> credentials;
    ScriptedOperation<parlon::DNSGuard> dnsGuard;
    testbed::Recorder<std::vector<parlon::ServerConfigType>> configTypes;
    std::shared_ptr<parlon::EventsMonitor> monitor;

private:
    template <class T>
    parlon::RequestId unscripted(parlon::AccessCompletion<T>) {
        ADD_FAILURE() << "the provider asked the backend for something it never needs";
        return parlon::RequestId::next();
    }
};

// A backend failure as the backend client reports it.
inline std::vector<platform::Error> backendFailure() { return {platform::Error("Parlon.NetworkError", 3, "offline")}; }

}  // namespace gorvath::test
