#include <gtest/gtest.h>

#include <chrono>

#include "GorvathTestSupport.h"
#include "ScriptedFetcher.h"
#include "bedrune_testing/InMemorySensitiveStringStorage.h"
#include "gorvath/GorvathProvider.h"
#include "parlon/NetworkEngine.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/power/PowerEventSource.h"
#include "testbed/FakeBackend.h"
#include "testbed/FakeTokenIssuer.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/WaitFor.h"

namespace gorvath {
namespace {

using namespace std::chrono_literals;

class UpdateRecorder : public GorvathObserver {
public:
    void gorvathProviderDidUpdateData(GorvathProvider&) override { updates.record(1); }
    testbed::Recorder<int> updates;
};

// The provider over the real network engine, signed in on the fake backend, with a WireGuard
// server of its own; the clock is virtual, so the event reload's bound never passes unless moved.
class EngineEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        wg.on("POST", "/start/", [](const testbed::RecordedRequest&) {
            return testbed::TestResponse{.body = nlohmann::json{{"data",
                                                                {{"publicKey", "server-key"},
                                                                 {"endpoint", "203.0.113.5"},
                                                                 {"port", 51820},
                                                                 {"dns", {"10.2.0.1"}},
                                                                 {"address", "10.2.0.7/32"}}}}
                                                     .dump()};
        });
        wg.on("POST", "/stop/", [this](const testbed::RecordedRequest&) {
            return testbed::TestResponse{.status = stopStatus.load()};
        });
        const auto wgDomain = "127.0.0.1:" + std::to_string(wg.port());
        backend.setAnswer("POST", "/api/v2/config/",
                          testbed::FakeAnswer::json(
                              {{"success", true},
                               {"data", nlohmann::json::parse(test::configsJSON(
                                            nlohmann::json::array(),
                                            nlohmann::json::array({{{"region", "wg-test"},
                                                                    {"items", {test::server(wgDomain)}}}})))}}));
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
        testbed::Recorder<bool> signedIn;
        engine->login("user@example.com", "user-password",
                      [&signedIn](parlon::NetworkEngineTypes::Result<parlon::User> user) { signedIn.record(user.has_value()); });
        ASSERT_TRUE(signedIn.waitForCount(1));
        ASSERT_TRUE(signedIn.values()[0]);

        GorvathSettings settings;
        settings.bundle = &test::builtBundle;
        provider = GorvathProvider::configured(engine, Referrer::tavrin, test::fakeKeychain(secrets), settings);
        // The guard list is fetched at set-up.
        ASSERT_TRUE(testbed::waitFor([] { return platform::UserDefaults::standard()->stringForKey("dnsDomains").has_value(); }));
    }

    std::vector<testbed::FakeBackendRequest> received(std::string_view path) const {
        std::vector<testbed::FakeBackendRequest> found;
        for (const auto& request : backend.requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }
    std::expected<bool, platform::Error> stop() {
        testbed::Recorder<std::expected<bool, platform::Error>> results;
        provider->stopWireguardServer([&results](std::expected<bool, platform::Error> result) { results.record(result); });
        EXPECT_TRUE(results.waitForCount(1));
        return results.values().at(0);
    }

    test::GorvathScope scope;
    platform::ScopedVirtualClock clock;
    testbed::FakeBackend backend{testbed::sharedSessionAuthority()};
    testbed::FakeTokenIssuer issuer{backend};
    testbed::TlsTestServer wg{testbed::sharedSessionAuthority()};
    std::shared_ptr<bedrune::FakeSecretStore> secrets = bedrune::FakeSecretStore::create();
    std::atomic<int> stopStatus = 200;
    std::shared_ptr<parlon::NetworkEngine> engine;
    std::shared_ptr<GorvathProvider> provider;
};

TEST_F(EngineEndToEndTest, WireguardSessionThroughTheEngine) {
    testbed::Recorder<bool> reloaded;
    provider->reloadConfigs([&reloaded](bool stored) { reloaded.record(stored); });
    ASSERT_TRUE(reloaded.waitForCount(1));
    ASSERT_TRUE(reloaded.values()[0]);

    testbed::Recorder<BackendResult<VPNServer>> records;
    provider->fetchConfig("wg-test", WireGuardProtocol{"client-key"},
                          [&records](BackendResult<VPNServer> result) { records.record(std::move(result)); });
    ASSERT_TRUE(records.waitForCount(1));
    const auto record = records.values()[0];
    ASSERT_TRUE(record.has_value()) << record.error().at(0).description();
    EXPECT_EQ(record->protocol, "wg");
    EXPECT_EQ(record->publicKey, "server-key");
    EXPECT_EQ(record->username, "vpn-4021-fake");
    EXPECT_EQ(record->dnsGuard, (std::vector<std::string>{"ads.example.test", "tracker.example.test"}));
    EXPECT_EQ(received("/api/v2/credential/").size(), 1u);

    EXPECT_EQ(stop(), true);
    ASSERT_EQ(wg.requestCount(), 2u);
    EXPECT_EQ(wg.requests()[1].path, "/stop/");
    EXPECT_EQ(nlohmann::json::parse(wg.requests()[1].body)["publicKey"], "client-key");

    // A stop the server refuses fails and keeps the session: the next stop reaches it again.
    provider->fetchConfig("wg-test", WireGuardProtocol{"client-key-2"},
                          [&records](BackendResult<VPNServer> result) { records.record(std::move(result)); });
    ASSERT_TRUE(records.waitForCount(2));
    ASSERT_TRUE(records.values()[1].has_value());
    stopStatus = 500;
    const auto refused = stop();
    ASSERT_FALSE(refused.has_value());
    stopStatus = 200;
    EXPECT_EQ(stop(), true);
    const auto requests = wg.requests();
    ASSERT_EQ(requests.size(), 5u);
    for (const std::size_t i : {3u, 4u}) {
        EXPECT_EQ(requests[i].path, "/stop/");
        EXPECT_EQ(nlohmann::json::parse(requests[i].body)["publicKey"], "client-key-2");
    }
}

// The reload the events ask for blocks the thread that delivered them, yet ends through its
// downloads, whose answers come on the pool, long before its bound.
TEST_F(EngineEndToEndTest, EventCycleEndsThroughItsDownloads) {
    const auto observer = std::make_shared<UpdateRecorder>();
    provider->addObserver(observer);
    // An empty catalogue in the cache, so that the downloaded one shows.
    test::writeDataFile(scope, "locationsCategories",
                        test::sealed(R"({"countries":[],"categories":[],"items":[],"locations":[]})"));
    ASSERT_EQ((*provider->fetchLocationsCategories())->countries().size(), 0u);
    const auto drainPolls = [this] { engine->eventsMonitor()->scheduler()->callingQueue()->sync([] {}); };
    for (int poll = 0; poll < 10 && received("/api/event/").empty(); ++poll) {
        clock.advance(60s);
        drainPolls();
    }
    ASSERT_TRUE(observer->updates.waitForCount(1));
    EXPECT_TRUE(testbed::waitFor([this] { return !received("/api/v2/config/").empty(); }));
    EXPECT_EQ(received("/api/location/list/").size(), 1u);
    EXPECT_EQ(received("/api/location/ip-addresses/").size(), 1u);
    EXPECT_EQ(received("/api/v2/config/").size(), 1u);
    EXPECT_EQ(scope.log().find("still running at the bound"), std::string::npos);
    // The cache was cleared: the catalogue now read is the downloaded one.
    const auto categories = provider->fetchLocationsCategories();
    ASSERT_TRUE(categories.has_value()) << categories.error().description();
    EXPECT_EQ((*categories)->countries().size(),
              testbed::FakeBackend::fixture("location-catalogue")["data"]["countries"].size());
}

}  // namespace
}  // namespace gorvath
