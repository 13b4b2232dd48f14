/*
 * Checks how an analytics event travels from RequestManager::send through its AnalyticsExecutor to
 * a backend, and how the executor's device data, host and configuration shape or stop that
 * request. The fixture pairs one fake backend with a manager whose three executors point at it. A
 * test sends through sendAndWait, which blocks until the completion has run, and then reads what
 * the backend recorded; reading sooner would race with the request. The executor's metadata and
 * dispatcher can be replaced after creation, which two of the tests rely on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "codrel/CodrelError.h"
#include "parlon/AnalyticsExecutor.h"

namespace parlon {
namespace {

using test::Results;

class AnalyticsTest : public ::testing::Test {
protected:
    // The body of the last event the backend received.
    nlohmann::json lastBody() const { return backend_.requests().back().json; }

    // Returns once the completion has been called, so the caller can read the backend's requests
    // straight after. A failed ASSERT leaves this helper only; the calling test goes on with its
    // next line.
    void sendAndWait(AnalyticsEvent event, const AnalyticsProperties& eventProperties = {},
                     const AnalyticsProperties& userProperties = {}) {
        Results<std::vector<std::string>> results;
        manager_->send(event, eventProperties, userProperties, RequestId::next(), results.completion());
        ASSERT_TRUE(results.waitForCount(1));
        ASSERT_TRUE(results.values().front().has_value());
        EXPECT_EQ(*results.values().front(), (std::vector<std::string>{"event accepted"}));
    }

    // Must stay declared before manager_, whose initialiser reads this backend's domain.
    testbed::FakeBackend backend_{test::authority()};
    std::shared_ptr<RequestManager> manager_ = test::requestManager(backend_);
};

TEST_F(AnalyticsTest, EachEventSendsItsWireName) {
    const struct {
        AnalyticsEvent event;
        const char* wireName;
    } cases[] = {
        {AnalyticsEvent::firstOpen, "first_open"},
        {AnalyticsEvent::connect, "connect"},
        {AnalyticsEvent::connectFail, "connect_fail"},
        {AnalyticsEvent::disconnect, "disconnect"},
        {AnalyticsEvent::protocolChange, "protocol_change"},
        {AnalyticsEvent::vpnKillSwitch, "vpn_kill_switch"},
        {AnalyticsEvent::autostartOn, "autostart_on"},
        {AnalyticsEvent::autoConnectionOn, "auto_connection_on"},
        {AnalyticsEvent::adsBlock, "ads_block"},
        {AnalyticsEvent::maliciousBlock, "malicious_block"},
        {AnalyticsEvent::trackingBlock, "tracking_block"},
    };
    // Ties the table to the enum: a case added without a row here fails the test instead of going
    // unchecked.
    ASSERT_EQ(std::size(cases), platform::allCases<AnalyticsEvent>().size());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.wireName);
        EXPECT_EQ(platform::fromRaw<AnalyticsEvent>(row.wireName), row.event);
        sendAndWait(row.event);
        EXPECT_EQ(lastBody()["event_type"], row.wireName);
    }
}

TEST_F(AnalyticsTest, RequestCarriesTheBodyAndHeadersOfAnEvent) {
    sendAndWait(AnalyticsEvent::connect);
    const auto request = backend_.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/amplitude/");
    EXPECT_EQ(request.header("Accept-Language"), "en-US,en;");
    EXPECT_FALSE(request.header("Authorization").has_value());
    // Property maps the caller leaves empty are still sent, as empty objects rather than as null
    // or missing keys.
    EXPECT_EQ(request.json["event_properties"], nlohmann::json::object());
    EXPECT_EQ(request.json["user_properties"], nlohmann::json::object());
    EXPECT_EQ(request.json["device_id"], "device-1");
    EXPECT_EQ(request.json["os_name"], "Debian");

    sendAndWait(AnalyticsEvent::protocolChange, {{"protocol", "wg"}, {"count", 2}}, {{"plan", "annual"}});
    EXPECT_EQ(lastBody()["event_properties"], (nlohmann::json{{"protocol", "wg"}, {"count", 2}}));
    EXPECT_EQ(lastBody()["user_properties"], (nlohmann::json{{"plan", "annual"}}));
}

TEST_F(AnalyticsTest, DevicePropertyReplacesAnEventKey) {
    DeviceMetadata metadata = test::deviceMetadata();
    const auto executor = *AnalyticsExecutor::create(test::unpinned(backend_), metadata);
    auto flattened = executor->metadata();
    // Device keys and the event's own fields share one flat JSON object, so a device key of the
    // same name wins over "connect".
    flattened["event_type"] = "from the device";
    executor->setMetadata(flattened);
    // Borrows the fixture's authorization and API executors; only the analytics executor differs
    // from manager_.
    const auto manager = RequestManager::create(manager_->authorizationExecutor(), manager_->apiExecutor(), executor);
    Results<std::vector<std::string>> results;
    manager->send(AnalyticsEvent::connect, {}, {}, RequestId::next(), results.completion());
    ASSERT_TRUE(results.waitForCount(1));
    EXPECT_EQ(lastBody()["event_type"], "from the device");
}

TEST_F(AnalyticsTest, NextEventReachesANewDispatchersHost) {
    testbed::FakeBackend next(test::authority());
    const auto executor = manager_->analyticsExecutor();
    auto dispatcher = executor->makeDispatcher(next.domain());
    ASSERT_TRUE(dispatcher.has_value());
    // The manager keeps using this same executor, so swapping its dispatcher redirects the next
    // send without building a new manager.
    executor->setDispatcher(*dispatcher);
    sendAndWait(AnalyticsEvent::disconnect);
    EXPECT_TRUE(backend_.requests().empty());
    ASSERT_EQ(next.requests().size(), 1u);
    EXPECT_EQ(next.requests().front().path, "/v1/amplitude/");
}

TEST(AnalyticsDomainTest, DomainThatIsNotAURLIsAnErrorNotAStop) {
    const codrel::ExecutorConfiguration configuration{"not a url", std::nullopt, codrel::PinningMode::none()};
    // A bad domain comes back as an error value, so the result has to be tested before it is
    // dereferenced.
    const auto made = AnalyticsExecutor::create(configuration, test::deviceMetadata());
    ASSERT_FALSE(made.has_value());
    ASSERT_NE(made.error().as<codrel::CodrelError>(), nullptr);
    EXPECT_EQ(made.error().as<codrel::CodrelError>()->kind(), codrel::CodrelError::Kind::malformedURL);
    EXPECT_EQ(made.error().description(), "Wrong api string");

    const auto executor = *AnalyticsExecutor::create({"https://127.0.0.1:1", std::nullopt, codrel::PinningMode::none()},
                                                     test::deviceMetadata());
    // makeDispatcher judges the new domain by itself: an executor created from a good URL still
    // refuses an ftp one.
    EXPECT_FALSE(executor->makeDispatcher("ftp://example.test").has_value());
}

}  // namespace
}  // namespace parlon
