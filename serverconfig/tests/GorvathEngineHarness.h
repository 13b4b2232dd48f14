/*
 * Runs the provider against a real network engine, with a fake backend for account and
 * configuration calls and a local TLS server that plays the WireGuard host. startEngine() scripts
 * both servers, signs in and then builds the provider. reloadConfigs() must follow before a test
 * can use the WireGuard region, since the server entry that points at the local host comes only
 * from the backend's answer. The two request filters then show what reached each server.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "GorvathTestSupport.h"
#include "ScriptedFetcher.h"
#include "bedrune_testing/FakeSecretStore.h"
#include "bedrune_testing/InMemorySensitiveStringStorage.h"
#include "gorvath/GorvathProvider.h"
#include "parlon/NetworkEngine.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/power/PowerEventSource.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/Recorder.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/TlsTestServer.h"
#include "testbed/WaitFor.h"

namespace gorvath::test {

// The provider over the real network engine, signed in on the fake backend, with a WireGuard
// server of its own for the region "wg-test"; the clock is virtual, so the event reload's bound
// never passes unless moved. Call `startEngine()` from the test's SetUp.
class GorvathEngineHarness {
public:
    // The one region in the backend's configuration answer; the lists of the other protocols there
    // are empty.
    static constexpr const char* kWireguardRegion = "wg-test";

    // A failed ASSERT leaves only this function, so a SetUp that goes on afterwards must check
    // HasFatalFailure() itself: engine and provider may still be null then.
    void startEngine() {
        wg.on("POST", "/start/", [](const testbed::RecordedRequest&) {
            return testbed::TestResponse{.body = nlohmann::json{{"data",
                                                                {{"publicKey", "server-key"},
                                                                 {"endpoint", "203.0.113.5"},
                                                                 {"port", 51820},
                                                                 {"dns", {"10.2.0.1"}},
                                                                 {"address", "10.2.0.7/32"}}}}
                                                     .dump()};
        });
        // The status is read at each request, so a test can change stopStatus between calls
        // without scripting the server again.
        wg.on("POST", "/stop/", [this](const testbed::RecordedRequest&) {
            return testbed::TestResponse{.status = stopStatus.load()};
        });
        const auto wgDomain = "127.0.0.1:" + std::to_string(wg.port());
        // configsJSON() returns text, so it is parsed again here; otherwise "data" would hold a
        // string instead of an object.
        backend.setAnswer("POST", "/api/v2/config/",
                          testbed::FakeAnswer::json(
                              {{"success", true},
                               {"data", nlohmann::json::parse(configsJSON(
                                            nlohmann::json::array(),
                                            nlohmann::json::array({{{"region", kWireguardRegion},
                                                                    {"items", {server(wgDomain)}}}})))}}));
        auto made = parlon::NetworkEngine::create([this](parlon::NetworkEngineInput& context) {
            context.setDomainConfiguration(parlon::DomainConfiguration(backend.domain(), {backend.domain()}, backend.domain()));
            context.setStorage(bedrune::InMemorySensitiveStringStorage::create());
            context.setUdid("udid-1");
            context.setMetadata(parlon::DeviceMetadata("1.0", "linux", "12", "UTC", "desk", "device-1", "Debian", "12",
                                                       "Acme", "Box"));
            context.setShouldFetchEvents(true);
            context.setTimeSources(std::vector<std::string>{});
            context.setPowerEvents(platform::PowerEventSource::create());
        });
        ASSERT_TRUE(made.has_value());
        engine = *made;
        // Login answers through a callback, so the wait has to come before values()[0] is read.
        testbed::Recorder<bool> signedIn;
        engine->login("user@example.com", "user-password",
                      [&signedIn](parlon::NetworkEngineTypes::Result<parlon::User> user) { signedIn.record(user.has_value()); });
        ASSERT_TRUE(signedIn.waitForCount(1));
        ASSERT_TRUE(signedIn.values()[0]);

        GorvathSettings settings;
        settings.bundle = &builtBundle;
        // Configuring starts the guard list fetch at once, over the engine just signed in. The
        // scope began with fresh user defaults, so the key appearing there means that this fetch
        // was answered.
        provider = GorvathProvider::configured(engine, Referrer::tavrin, fakeKeychain(secrets), settings);
        // The guard list is fetched at set-up.
        ASSERT_TRUE(testbed::waitFor([] { return platform::UserDefaults::standard()->stringForKey("dnsDomains").has_value(); }));
    }

    // Downloads the server lists, so that the WireGuard region is known.
    void reloadConfigs() {
        testbed::Recorder<bool> reloaded;
        // The flag tells whether the new list was stored. Checking it here makes a failed download
        // show up as such, and not later as an unknown region.
        provider->reloadConfigs([&reloaded](bool stored) { reloaded.record(stored); });
        ASSERT_TRUE(reloaded.waitForCount(1));
        ASSERT_TRUE(reloaded.values()[0]);
    }

    // Compares the whole path, so "/start" does not find "/start/"; the method is not looked at.
    std::vector<testbed::FakeBackendRequest> received(std::string_view path) const {
        std::vector<testbed::FakeBackendRequest> found;
        for (const auto& request : backend.requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }
    std::vector<testbed::RecordedRequest> wireguardRequests(std::string_view path) const {
        std::vector<testbed::RecordedRequest> found;
        for (const auto& request : wg.requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }
    // ASSERT cannot be used in a function that returns a value, so a missing answer is recorded by
    // EXPECT and then stopped by the checked at(0).
    std::expected<bool, platform::Error> stop() {
        testbed::Recorder<std::expected<bool, platform::Error>> results;
        provider->stopWireguardServer([&results](std::expected<bool, platform::Error> result) { results.record(result); });
        EXPECT_TRUE(results.waitForCount(1));
        return results.values().at(0);
    }

    // Declared first, so the private home and fresh defaults exist before any other member and
    // outlast them all.
    GorvathScope scope;
    platform::ScopedVirtualClock clock;
    testbed::FakeBackend backend{testbed::sharedSessionAuthority()};
    // Takes the backend by name, so it has to stay below it.
    testbed::FakeTokenIssuer issuer{backend};
    testbed::TlsTestServer wg{testbed::sharedSessionAuthority()};
    std::shared_ptr<bedrune::FakeSecretStore> secrets = bedrune::FakeSecretStore::create();
    std::atomic<int> stopStatus = 200;
    // Declared after the servers and the clock, so the harness lets go of the provider first, then
    // the engine, while the servers they talk to still stand.
    std::shared_ptr<parlon::NetworkEngine> engine;
    std::shared_ptr<GorvathProvider> provider;
};

}  // namespace gorvath::test
