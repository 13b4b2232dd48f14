/*
 * Gives engine tests two fake backends with a token issuer each, in-memory token storage, a
 * recording session observer and a virtual clock. A test builds an engine through makeEngine,
 * which fills the input from these shared members, so several engines in one test use the same
 * storage and report to the same observer. The test then calls the engine and reads what the
 * backends received and what the observer recorded. TearDown gathers the tokens of both issuers
 * and searches the log for them.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "bedrune_testing/InMemorySensitiveStringStorage.h"
#include "parlon/NetworkEngine.h"
#include "parlon/NetworkError.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/power/PowerEventSource.h"
#include "testbed/ClosedPort.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/Recorder.h"

namespace parlon::test {

// One password for sign-in and registration, so TearDown has a single string to look for in the
// log.
inline constexpr std::string_view kSentinelPassword = "S3ntinel-Pa55word";

// What the engine told its session observers, in order: "start", "valid" or "invalid <reason>".
class RecordingEngineObserver : public NetworkEngineSessionObserver {
public:
    void networkEngine(NetworkEngine&, NetworkEngineTypes::SessionInvalidReason reason) override {
        // Indexed by the integer value of the enum, so the order must follow SessionInvalidReason.
        // A new reason needs an entry here, or the lookup reads past the array.
        static constexpr const char* kReasons[] = {"refreshFailed", "logout", "tokensInvalid"};
        events.record(std::string("invalid ") + kReasons[static_cast<int>(reason)]);
    }
    void networkEngineDidValidateSession(NetworkEngine&) override { events.record("valid"); }
    void networkEngineDidStartDomainRotation(NetworkEngine&) override { events.record("start"); }

    testbed::Recorder<std::string> events;
};

// Engines over fake backends that issue tokens, on a virtual clock, with logging on; no token
// the backends issued and no password may reach the log.
class EngineTest : public LoggedTest {
protected:
    void TearDown() override {
        // Holds only tokens that came from the two issuers. A test that makes tokens of its own
        // has to check the log for them itself.
        auto secrets = issuerA_.issued();
        for (auto& token : issuerB_.issued()) secrets.push_back(std::move(token));
        secrets.emplace_back(kSentinelPassword);
        expectLogWithout(secrets);
    }

    std::shared_ptr<NetworkEngine> makeEngine(const DomainConfiguration& domains, bool events = false) {
        auto made = NetworkEngine::create([&](NetworkEngineInput& context) { fill(context, domains, events); });
        EXPECT_TRUE(made.has_value());
        // EXPECT_TRUE records the failure but does not leave the function, so the error must be
        // caught before it is dereferenced.
        if (!made) return nullptr;
        (*made)->addObserver(std::static_pointer_cast<NetworkEngineSessionObserver>(observer_));
        return *made;
    }
    void fill(NetworkEngineInput& context, const DomainConfiguration& domains, bool events = false) {
        context.setDomainConfiguration(domains);
        context.setStorage(storage_);
        context.setUdid("udid-1");
        context.setMetadata(deviceMetadata());
        context.setShouldFetchEvents(events);
        context.setTimeSources(std::vector<std::string>{});
        context.setPowerEvents(platform::PowerEventSource::create());
    }
    static std::string deadDomain() { return "https://127.0.0.1:" + std::to_string(testbed::closedLoopbackPort()); }

    // Matches the exact path and ignores the method, so a GET and a POST to one path add up.
    static std::size_t hits(const testbed::FakeBackend& backend, std::string_view path) {
        std::size_t count = 0;
        for (const auto& request : backend.requests()) count += request.path == path;
        return count;
    }
    static std::vector<testbed::FakeBackendRequest> received(const testbed::FakeBackend& backend,
                                                             std::string_view path) {
        std::vector<testbed::FakeBackendRequest> found;
        for (const auto& request : backend.requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }
    // Signs in on the engine and waits for the user.
    void signIn(NetworkEngine& engine) {
        // A failed assert leaves only this helper: the test is marked as failed, but its body goes
        // on.
        Results<User> user;
        engine.login("user@example.com", std::string(kSentinelPassword), user.completion());
        ASSERT_TRUE(user.waitForCount(1));
        ASSERT_TRUE(user.values()[0].has_value());
    }
    static std::int64_t codeOf(NetworkError error) { return static_cast<std::int64_t>(error); }

    // Members are built in this order: the clock before the backends, and each backend before the
    // issuer that is constructed on it.
    platform::ScopedVirtualClock clock_;
    testbed::FakeBackend a_{authority()};
    testbed::FakeBackend b_{authority()};
    testbed::FakeTokenIssuer issuerA_{a_};
    testbed::FakeTokenIssuer issuerB_{b_};
    std::shared_ptr<bedrune::InMemorySensitiveStringStorage> storage_ = bedrune::InMemorySensitiveStringStorage::create();
    std::shared_ptr<RecordingEngineObserver> observer_ = std::make_shared<RecordingEngineObserver>();
};

}  // namespace parlon::test
