/*
 * Drives a provider through the whole engine against fake backend and WireGuard servers from the
 * harness. The first test opens and stops sessions and reads the requests that reached the
 * servers. The second lets the events poll report changed locations and follows the reload it sets
 * off, up to the observer's call and the new catalogue. Answers arrive on other threads, so tests
 * wait on recorders before they look at results.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "GorvathEngineHarness.h"
#include "testbed/FakeAnswer.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace gorvath {
namespace {

using namespace std::chrono_literals;

// Records each update notice, so that a test can wait for one delivered on another thread.
class UpdateRecorder : public GorvathObserver {
public:
    void gorvathProviderDidUpdateData(GorvathProvider&) override { updates.record(1); }
    testbed::Recorder<int> updates;
};

class EngineEndToEndTest : public ::testing::Test, protected test::GorvathEngineHarness {
protected:
    // A fatal assertion only leaves the function it is in. The macro passes the failure on, so
    // that no test body runs on a half-started engine.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startEngine()); }
};

TEST_F(EngineEndToEndTest, WireguardSessionThroughTheEngine) {
    ASSERT_NO_FATAL_FAILURE(reloadConfigs());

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
    // One request opened the session and one stopped it.
    ASSERT_EQ(wg.requestCount(), 2u);
    EXPECT_EQ(wg.requests()[1].path, "/stop/");
    // The stop names the client's key, not the server key returned in the record.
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
    // Two from the first session, then the new start, the refused stop and the repeated one: 2 + 1
    // + 2 = 5. The stops are thus at 3 and 4.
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
    // Reading it now also puts the empty catalogue in the cache, which the reload has to clear for
    // the last check to pass.
    ASSERT_EQ((*provider->fetchLocationsCategories())->countries().size(), 0u);
    backend.setAnswer("POST", "/api/event/",
                      testbed::FakeAnswer::json(testbed::FakeBackend::fixture("events-locations-changed")));
    // An empty block run with sync returns once the queue has got to it, after the poll work
    // queued before.
    const auto drainPolls = [this] { engine->eventsMonitor()->scheduler()->callingQueue()->sync([] {}); };
    // Advances a minute at a time until the first events request shows, and gives up after ten.
    for (int poll = 0; poll < 10 && received("/api/event/").empty(); ++poll) {
        clock.advance(60s);
        drainPolls();
    }
    ASSERT_TRUE(observer->updates.waitForCount(1));
    // The config request may come after the observer's call, so it is waited for before the counts
    // below.
    EXPECT_TRUE(testbed::waitFor([this] { return !received("/api/v2/config/").empty(); }));
    EXPECT_EQ(received("/api/location/list/").size(), 1u);
    EXPECT_EQ(received("/api/location/ip-addresses/").size(), 1u);
    EXPECT_EQ(received("/api/v2/config/").size(), 1u);
    // This text in the log would mean that the reload ended by its time limit and not through its
    // downloads.
    EXPECT_EQ(scope.log().find("still running at the bound"), std::string::npos);
    // The cache was cleared: the catalogue now read is the downloaded one.
    const auto categories = provider->fetchLocationsCategories();
    ASSERT_TRUE(categories.has_value()) << categories.error().description();
    EXPECT_EQ((*categories)->countries().size(),
              testbed::FakeBackend::fixture("location-catalogue")["data"]["countries"].size());
}

}  // namespace
}  // namespace gorvath
