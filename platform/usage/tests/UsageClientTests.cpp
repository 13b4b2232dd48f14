/*
 * Tests the client end to end against a TLS server on loopback, by the JSON bodies the server
 * recorded and the number of times the log callback ran. Calls on the client return before their
 * work is done but run in order, so the tests issue them back to back and then wait for the
 * request. They cover what a batch contains, what is dropped without a key, consent or https, and
 * which events leave the queue when consent is withdrawn or a batch is accepted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/urlsession/URLSession.h"
#include "platform/urlsession/URLSessionConfiguration.h"
#include "platform/usage/UsageClient.h"
#include "testbed/TestCertificateAuthority.h"
#include "testbed/TlsTestServer.h"
#include "testbed/WaitFor.h"

namespace platform {
namespace {

constexpr const char* kKey = "00112233445566778899aabbccddeeff";

// A collector on loopback that the client's session trusts through the throw-away authority.
class UsageClientTest : public ::testing::Test {
protected:
    UsageClientTest() {
        collector_.on("POST", "/batch",
                      [](const testbed::RecordedRequest&) { return testbed::TestResponse{}; });
        // The trust anchor has to be in the configuration before the session is created from it.
        auto configuration = URLSessionConfiguration::ephemeral();
        configuration.setTrustAnchorFile(authority_.root().pemPath.string());
        session_ = URLSession::create(configuration);
    }

    std::shared_ptr<UsageClient> makeClient(const std::string& endpoint) {
        return UsageClient::create(
            endpoint, session_, [this](std::string_view) { ++logged_; }, Redactor("/home/al"));
    }
    std::string endpoint() const { return collector_.url("/batch"); }

    // The events of the one batch the collector received.
    nlohmann::json receivedEvents() {
        EXPECT_TRUE(collector_.waitForRequests(1));
        const auto requests = collector_.requests();
        // ASSERT macros need a function that returns void, so a missing request gives an empty
        // array here and the caller's size check fails.
        if (requests.empty()) return nlohmann::json::array();
        EXPECT_EQ(requests.size(), 1u);
        const auto body = nlohmann::json::parse(requests.front().body);
        EXPECT_EQ(body.at("api_key"), kKey);
        return body.at("events");
    }

    testbed::TestCertificateAuthority authority_;
    // Constructed from authority_, so it must stay declared after it.
    testbed::TlsTestServer collector_{authority_};
    std::shared_ptr<URLSession> session_;
    // Atomic because the client logs from its own queue while the test thread reads the count.
    std::atomic<int> logged_{0};
};

TEST_F(UsageClientTest, BatchCarriesSessionStartEventsAndPropertyChangesRedacted) {
    auto client = makeClient(endpoint());
    client->setTrackingSessionEvents(true);
    // An hour keeps the timer from sending a batch of its own, so everything travels in the one
    // that uploadNow() starts.
    client->setEventUploadPeriod(std::chrono::hours(1));
    client->initialize(kKey);
    client->setDeviceId("DEVICE-1");
    client->setSendingAllowed(true);
    client->identify({.setOnce = {{"cohort_d", 349}}, .add = {{"vpn_connect_fail", 1}}});
    client->logEvent("sign_in", UsageClient::Properties{{"account", "jo@mail.example.org"}});
    client->logEvent("quit", std::nullopt);
    client->uploadNow();

    const auto events = receivedEvents();
    // Three calls give four events, as the first one also brings session_start with it.
    ASSERT_EQ(events.size(), 4u) << events.dump();
    EXPECT_EQ(events[0].at("event_type"), "session_start");
    EXPECT_EQ(events[1].at("event_type"), "$identify");
    EXPECT_EQ(events[1].at("user_properties"),
              nlohmann::json::parse(R"({"$setOnce":{"cohort_d":349},"$add":{"vpn_connect_fail":1}})"));
    EXPECT_EQ(events[2].at("event_type"), "sign_in");
    EXPECT_EQ(events[2].at("event_properties"), nlohmann::json::parse(R"({"account":"<email>"})"));
    // An event logged without properties has no such field at all, not an empty one.
    EXPECT_FALSE(events[3].contains("event_properties"));
    for (const auto& event : events) EXPECT_EQ(event.at("device_id"), "DEVICE-1");
    EXPECT_EQ(logged_, 0);
}

// Events of a client that may not send are never kept: once it may, only what follows goes out.
TEST_F(UsageClientTest, WithoutKeyConsentOrHttpsEverythingIsDroppedAndSaidOnce) {
    struct Case {
        const char* name;
        std::string key;
        bool allowed;
        bool https;
    };
    // Each case fails exactly one of the three conditions, so each is shown to be enough on its
    // own.
    const Case cases[] = {{"no key", "", true, true},
                          {"no consent", kKey, false, true},
                          {"plain http collector", kKey, true, false}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // A collector for each case starts with no recorded requests, so counts do not carry over.
        testbed::TlsTestServer collector(authority_);
        collector.on("POST", "/batch",
                     [](const testbed::RecordedRequest&) { return testbed::TestResponse{}; });
        std::string url = collector.url("/batch");
        // Replaces the five characters of "https" and leaves host, port and path as they were.
        if (!item.https) url.replace(0, 5, "http");
        logged_ = 0;
        auto client = makeClient(url);
        client->initialize(item.key);
        client->setSendingAllowed(item.allowed);
        client->logEvent("dropped", std::nullopt);
        client->logEvent("dropped too", std::nullopt);
        client->uploadNow();

        // The positive control: the same client, once it may send, sends only what follows.
        client->initialize(kKey);
        client->setSendingAllowed(true);
        if (!item.https) {
            // Its collector stays unusable: nothing at all arrives at the real one.
            client->uploadNow();
            // There is no event to wait for when nothing should arrive, so a fixed pause gives a
            // wrong request time to show up.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(collector.requestCount(), 0u);
            EXPECT_EQ(logged_, 1);
            continue;
        }
        client->logEvent("control", std::nullopt);
        client->uploadNow();
        ASSERT_TRUE(collector.waitForRequests(1));
        const auto events = nlohmann::json::parse(collector.requests().front().body).at("events");
        ASSERT_EQ(events.size(), 1u) << events.dump();
        EXPECT_EQ(events[0].at("event_type"), "control");
        // Two refused events gave one message, as the client remembers that it has logged a drop.
        EXPECT_EQ(logged_, 1);
    }
}

TEST_F(UsageClientTest, WithdrawnConsentDropsWhatIsQueued) {
    auto client = makeClient(endpoint());
    client->initialize(kKey);
    client->setSendingAllowed(true);
    client->logEvent("before", std::nullopt);
    // Both changes run in order on the queue, so the withdrawal clears "before" even though
    // consent returns at once.
    client->setSendingAllowed(false);
    client->setSendingAllowed(true);
    client->logEvent("after", std::nullopt);
    client->uploadNow();
    const auto events = receivedEvents();
    ASSERT_EQ(events.size(), 1u) << events.dump();
    EXPECT_EQ(events[0].at("event_type"), "after");
}

// Events queued while a batch is on its way, enough to push that batch's events out of the queue,
// all go with the next batch.
TEST_F(UsageClientTest, AcceptedBatchTakesOnlyItsOwnEventsOutOfTheQueue) {
    std::promise<void> release;
    // A shared future can be copied into the handler and waited on by each request; once released,
    // the second request passes straight through.
    std::shared_future<void> released = release.get_future().share();
    testbed::TlsTestServer collector(authority_);
    collector.on("POST", "/batch", [released](const testbed::RecordedRequest&) {
        released.wait();
        return testbed::TestResponse{};
    });
    auto client = makeClient(collector.url("/batch"));
    client->initialize(kKey);
    client->setSendingAllowed(true);
    client->logEvent("first", std::nullopt);
    client->uploadNow();
    // From here the first batch is fixed: it holds "first" alone, and its answer is held back
    // until the release.
    ASSERT_TRUE(collector.waitForRequests(1));
    // With "first" still queued, this makes one event more than the bound, so "first" is pushed
    // out while its batch is under way.
    for (std::size_t i = 0; i < UsageClient::kMaxQueuedEvents; ++i) {
        client->logEvent("later " + std::to_string(i), std::nullopt);
    }
    release.set_value();
    // The next upload can start once the first one's answer is in.
    ASSERT_TRUE(testbed::waitFor([&] {
        // An upload asked for while the first is still unanswered does nothing, so the request is
        // repeated until one gets through.
        client->uploadNow();
        return collector.waitForRequests(2, std::chrono::milliseconds(50));
    }));
    const auto events = nlohmann::json::parse(collector.requests()[1].body).at("events");
    ASSERT_EQ(events.size(), UsageClient::kMaxQueuedEvents);
    // Had the accepted batch removed one event by count instead of by sequence number, "later 0"
    // would be gone and "later 1" would stand here.
    EXPECT_EQ(events.front().at("event_type"), "later 0");
}

}  // namespace
}  // namespace platform
