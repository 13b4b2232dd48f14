/*
 * Runs the analytics manager with its usage and report back-ends against a local TLS collector and
 * inspects the JSON that arrives there. The fixture wires one manager, two clients and a Watchman;
 * a test builds a configurator, waits for its start to complete, sends events and then polls the
 * collector for requests. Other tests reach the manager directly, with hand-made analyzers or
 * trace lines. The last test leaves the fixture aside and checks the calendar numbers that
 * cohortProperties derives from a date, under a fixed time zone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

#include "facetta/CoreEvent.h"
#include "platform/reports/ReportClient.h"
#include "platform/urlsession/URLSession.h"
#include "platform/urlsession/URLSessionConfiguration.h"
#include "platform/usage/UsageClient.h"
#include "tavrin/AnalyticsConfigurator.h"
#include "tavrin/AnalyticsManager.h"
#include "tavrin/Analyzers.h"
#include "tavrin/Watchman.h"
#include "testbed/ScopedEnv.h"
#include "testbed/TempDir.h"
#include "testbed/TestCertificateAuthority.h"
#include "testbed/TlsTestServer.h"
#include "testbed/WaitFor.h"

namespace tavrin {
namespace {

constexpr const char* kKey = "00112233445566778899aabbccddeeff";

// The real back-ends, sending to a loopback collector with the user's consent given.
class AnalyticsTest : public ::testing::Test {
protected:
    AnalyticsTest() {
        // Both paths are answered before sending is allowed, so no upload can meet a collector
        // without a route for it.
        for (const char* path : {"/usage", "/reports/events"}) {
            collector_.on("POST", path,
                          [](const testbed::RecordedRequest&) { return testbed::TestResponse{}; });
        }
        reportClient_->setSendingAllowed(true);
        usageClient_->setSendingAllowed(true);
    }

    // Each call makes a new configurator over the same manager and clients, which is what lets a
    // test configure twice.
    AnalyticsConfigurator makeConfigurator() const {
        return AnalyticsConfigurator(manager_, reportClient_, usageClient_, kKey, "DEVICE-1");
    }
    void startAndWait(const AnalyticsConfigurator& configurator) {
        std::atomic<int> completions{0};
        configurator.start([&] { ++completions; });
        // A failed ASSERT leaves just this helper, not the test that called it, which then carries
        // on to its own checks.
        ASSERT_TRUE(testbed::waitFor([&] { return completions == 1; }));
    }
    // Matches the whole path and returns copies, in the order in which the collector lists its
    // requests.
    std::vector<testbed::RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<testbed::RecordedRequest> found;
        for (auto& request : collector_.requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }

    // The order of these members matters: the collector takes its certificate from the authority,
    // the session needs the authority's root file, and the clients need the collector's address
    // and the session.
    testbed::TempDir folder_;
    testbed::TestCertificateAuthority authority_;
    testbed::TlsTestServer collector_{authority_};
    // The collector's certificate comes from the test authority, so the session has to be given
    // that root to accept the connection.
    std::shared_ptr<platform::URLSession> session_ = [this] {
        auto configuration = platform::URLSessionConfiguration::ephemeral();
        configuration.setTrustAnchorFile(authority_.root().pemPath.string());
        return platform::URLSession::create(configuration);
    }();
    std::shared_ptr<Watchman> watchman_ = Watchman::create(
        FootprintStorage::create(folder_.path() / "footprints", platform::Redactor("/home/al")));
    std::shared_ptr<AnalyticsManager> manager_ = AnalyticsManager::create(watchman_);
    std::shared_ptr<platform::ReportClient> reportClient_ = platform::ReportClient::create(
        collector_.url("/reports"), "report-key", session_, nullptr, platform::Redactor("/home/al"));
    std::shared_ptr<platform::UsageClient> usageClient_ = platform::UsageClient::create(
        collector_.url("/usage"), session_, nullptr, platform::Redactor("/home/al"));
};

// The configurators are dropped at once; what counts is what they leave in the shared manager, two
// back-ends and not four.
TEST_F(AnalyticsTest, SecondConfiguratorAddsNoBackEnds) {
    makeConfigurator();
    makeConfigurator();
    EXPECT_EQ(manager_->managers().size(), 2u);
}

// The first analyzer never calls its completion, so the 100 ms limit has to end the wait. The
// second calls it twice, which must not pass for two analyzers being ready, nor complete the start
// twice.
TEST_F(AnalyticsTest, StartCompletesOnceEvenWhenABackEndNeverReportsReady) {
    int twiceStarted = 0;
    manager_->setup({Analyzer{.start = [](std::function<void()>) {}, .send = nullptr},
                     Analyzer{.start =
                                  [&](std::function<void()> completion) {
                                      ++twiceStarted;
                                      completion();
                                      completion();
                                  },
                              .send = nullptr}});
    int completions = 0;
    manager_->start([&] { ++completions; }, std::chrono::milliseconds(100));
    // Read straight after start returns, with no waiting, so the completion has to have run by
    // then.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(twiceStarted, 1);
}

TEST_F(AnalyticsTest, UsageBackEndCountsConnectionsAndRenamesTheFirstMainScreen) {
    const auto configurator = makeConfigurator();
    startAndWait(configurator);
    // Both main screen events are expected under the name of mainScreenShown; enterType tells them
    // apart, "initial" for the first and "return" for the second.
    manager_->send(facetta::CoreEvent::mainScreenShownInitial());
    manager_->send(facetta::CoreEvent::mainScreenShown());
    manager_->record(tessary::EngineEvent::connectionFailure("Paris", "refused"));
    // Asks for the upload after the last event, since the checks below read the first request and
    // expect all six events in it.
    usageClient_->uploadNow();

    ASSERT_TRUE(testbed::waitFor([&] { return !requestsTo("/usage").empty(); }));
    const auto events = nlohmann::json::parse(requestsTo("/usage").front().body).at("events");
    std::vector<std::string> types;
    for (const auto& event : events) types.push_back(event.at("event_type"));
    const std::string shown = facetta::CoreEvent::mainScreenShown().name();
    // Two events come from the start, one from each screen, and the connection failure gives two:
    // an $identify that adds 1 to a counter, then the event itself.
    EXPECT_EQ(types, (std::vector<std::string>{"session_start", "$identify", shown, shown, "$identify",
                                               tessary::EngineEvent::kConnectionFailureName}));
    EXPECT_EQ(events[1].at("user_properties").at("$setOnce").size(), 3u);
    EXPECT_EQ(events[2].at("event_properties").at("enterType"), "initial");
    EXPECT_EQ(events[3].at("event_properties").at("enterType"), "return");
    EXPECT_EQ(events[4].at("user_properties"), nlohmann::json::parse(R"({"$add":{"vpn_connect_fail":1}})"));
}

TEST_F(AnalyticsTest, ReportBackEndSendsAnEventWithoutPayloadWithoutProperties) {
    const auto configurator = makeConfigurator();
    startAndWait(configurator);
    manager_->send(facetta::CoreEvent::firstLaunch());
    ASSERT_TRUE(testbed::waitFor([&] { return !requestsTo("/reports/events").empty(); }));
    const auto event = nlohmann::json::parse(requestsTo("/reports/events").front().body);
    // Compares the whole object, so even an empty properties member would make this fail.
    EXPECT_EQ(event, nlohmann::json({{"name", facetta::CoreEvent::firstLaunch().name()}}));
}

// No configurator is made or started here: a trace line goes from the manager to the Watchman
// without any back-end.
TEST_F(AnalyticsTest, TraceLinesBecomeLocationFootprints) {
    manager_->trace("opened the map");
    const auto lines = watchman_->footprintStorage()->footprints();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("<location>: \"opened the map\"")) << lines[0];
}

// Sets the zone for one test and leaves the process's zone as it found it.
class UtcZone {
public:
    // Changing TZ is not enough by itself; tzset makes the C library take it up.
    UtcZone() : zone_(std::in_place, std::initializer_list<testbed::ScopedEnv::Change>{{"TZ", "UTC"}}) {
        ::tzset();
    }
    ~UtcZone() {
        // Puts the old TZ back before tzset reads it. As a plain member the variable would be
        // restored after this body, too late for tzset, hence the optional.
        zone_.reset();
        ::tzset();
    }

private:
    std::optional<testbed::ScopedEnv> zone_;
};

TEST(CohortTest, DayWeekAndMonthOrdinalsOfTheYear) {
    const UtcZone zone;
    struct Case {
        std::int64_t unixTime;
        std::int64_t day, week, month;
    };
    // Weeks begin on Sunday and the week of January 1 is number 1, however short. In 2026 January
    // 1 is a Thursday, so week 1 has three days and Sunday the 4th is day 4 of week 2. In 2024
    // February 29 is day 31 + 29 = 60.
    const Case cases[] = {
        {1767225600, 1, 1, 1},      // Thursday 2026-01-01
        {1767484800, 4, 2, 1},      // Sunday 2026-01-04 opens the second week
        {1798675200, 365, 53, 12},  // Thursday 2026-12-31
        {1709164800, 60, 9, 2},     // Thursday 2024-02-29
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.unixTime);
        const auto properties = cohortProperties(std::chrono::system_clock::from_time_t(item.unixTime));
        EXPECT_EQ(properties,
                  (std::vector<std::pair<std::string, std::int64_t>>{
                      {"cohort_d", item.day}, {"cohort_w", item.week}, {"cohort_m", item.month}}));
    }
}

}  // namespace
}  // namespace tavrin
