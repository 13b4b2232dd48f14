/*
 * Runs the quality service over fake echo clients on a virtual clock, so a reply comes when the
 * test moves time on. The fixture records per-pair results and the batch's completion in one
 * sequence, which lets a test check their order, and reads stored qualities back by key. Work runs
 * on queues, so a test waits for a count of sent requests or reports before it advances the clock
 * or looks at the results.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "echovan/Echovan.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform_icmp_testing/FakeIcmpEchoClients.h"
#include "testbed/Recorder.h"

namespace echovan {
namespace {

using namespace std::chrono_literals;
using Case = ConnectionQuality::Case;
using platform_icmp_testing::FakeHost;
using platform_icmp_testing::FakeIcmpEchoClients;

// A per-pair result, or the batch's completion (no key).
struct Report {
    std::optional<std::string> key;
    double milliseconds = 0;
};

class EchovanTest : public ::testing::Test {
protected:
    // A result's store write goes through two blocks of the store's queue; the first read lets
    // the first run, and the second was queued before that read returned.
    std::optional<ConnectionQuality> settledQuality(const std::string& key) {
        (void)echovan_->quality(key);
        return echovan_->quality(key);
    }

    void calculate(const std::vector<KeyHostPair>& pairs) {
        echovan_->calculateQualities(
            pairs, [this](const std::string& key, double milliseconds) { reports_.record(Report{key, milliseconds}); },
            [this] { reports_.record(Report{}); });
    }

    // Declared first, so the virtual clock is in place before the service is created and outlasts
    // it.
    platform::ScopedVirtualClock clock_;
    FakeIcmpEchoClients clients_;
    std::shared_ptr<Echovan> echovan_ = Echovan::create(false, clients_.factory());
    testbed::Recorder<Report> reports_;
};

TEST_F(EchovanTest, ABatchReportsEveryPairAndCompletesOnceAfterAll) {
    clients_.setHost("fast.example", FakeHost{.replyAfter = 40ms});
    clients_.setHost("missing.example", FakeHost{.resolves = false});
    clients_.setHost("slow.example", FakeHost{.replyAfter = 250ms});
    calculate({{"A", "fast.example"}, {"B", "missing.example"}, {"C", "slow.example"}});
    // The unresolvable host reports at once; each reply is measured when its block runs, so the
    // clock moves on only once the earlier one has been reported.
    ASSERT_TRUE(clients_.sent().waitForCount(2));
    // This report is B's failure, which needs no time to pass.
    ASSERT_TRUE(reports_.waitForCount(1));
    clock_.advance(40ms);
    ASSERT_TRUE(reports_.waitForCount(2));
    // 40 + 210 reaches the 250 ms of slow.example. Two reports follow from it: C's result and then
    // the completion.
    clock_.advance(210ms);
    ASSERT_TRUE(reports_.waitForCount(4));

    const auto reports = reports_.values();
    ASSERT_FALSE(reports.back().key.has_value()) << "the completion comes last";
    std::map<std::string, double> perPair;
    // Stops before the last report, which is the completion and has no key to dereference.
    for (std::size_t index = 0; index + 1 < reports.size(); ++index) perPair[*reports[index].key] = reports[index].milliseconds;
    EXPECT_EQ(perPair, (std::map<std::string, double>{{"A", 40}, {"B", 1501}, {"C", 250}}));

    EXPECT_EQ(settledQuality("A")->qualityCase(), Case::good);
    EXPECT_EQ(settledQuality("B")->qualityCase(), Case::unavailable);
    EXPECT_EQ(settledQuality("C")->qualityCase(), Case::normal);
    // Longer than the three 1.5 s ticks after which an unanswered ping fails, so a ping still
    // running would add a report here.
    clock_.advance(5s);
    EXPECT_EQ(reports_.count(), 4u);
}

TEST_F(EchovanTest, AnEmptyBatchCompletesAtOnce) {
    // No pair means no result that could bring on the completion, so the service has to give it
    // without one.
    calculate({});
    ASSERT_TRUE(reports_.waitForCount(1));
    EXPECT_FALSE(reports_.values()[0].key.has_value());
}

TEST_F(EchovanTest, InvalidateEndsTheBatchSilentlyAndLaterPingsStillRun) {
    // None of these hosts is given a reply time, so all three pings are still waiting when the
    // batch is invalidated.
    calculate({{"A", "a.example"}, {"B", "b.example"}, {"C", "c.example"}});
    ASSERT_TRUE(clients_.sent().waitForCount(3));
    echovan_->invalidate();
    for (const auto& client : clients_.clients()) EXPECT_TRUE(client->isStopped()) << client->hostName();
    clock_.advance(5s);
    // Late replies reach clients that are already stopped; neither they nor the 5 s before may
    // lead to a report or another request.
    for (const auto& client : clients_.clients()) client->reply(0);
    EXPECT_EQ(clients_.sent().count(), 3u);

    clients_.setHost("later.example", FakeHost{.replyAfter = 20ms});
    testbed::Recorder<double> later;
    echovan_->calculateQuality("later.example", "L", [&](double milliseconds) { later.record(milliseconds); });
    // The recorder counts the requests of all clients, so the three of the ended batch come first
    // and this ping's is the fourth.
    ASSERT_TRUE(clients_.sent().waitForCount(4));
    clock_.advance(20ms);
    ASSERT_TRUE(later.waitForCount(1));
    EXPECT_EQ(later.values()[0], 20);
    EXPECT_EQ(settledQuality("L")->qualityCase(), Case::good);
    // Read last, once a later ping has gone all the way, so that a stray report of the ended batch
    // has had time to show up.
    EXPECT_EQ(reports_.count(), 0u);
}

TEST_F(EchovanTest, AReadAfterTheWriteHasRunSeesIt) {
    echovan_->setQuality("K", ConnectionQuality::good(10));
    EXPECT_EQ(echovan_->quality("K")->qualityCase(), Case::good);
    echovan_->setQuality("K", ConnectionQuality::bad(600));
    EXPECT_EQ(echovan_->quality("K")->milliseconds(), 600);
    // Storing no value removes the key's quality.
    echovan_->setQuality("K", std::nullopt);
    EXPECT_FALSE(echovan_->quality("K").has_value());
}

TEST_F(EchovanTest, BestQualityKeyTakesTheLowestPriorityAndTheSmallerKeyOnATie) {
    // In the tie, 80 and 80.7 both have the priority 80, so the smaller key wins although it was
    // stored second and its time is longer. Terrible and unavailable tie as well, which leaves "T"
    // before "U".
    const struct {
        std::string name;
        std::vector<std::pair<std::string, ConnectionQuality>> stored;
        std::optional<std::string> expected;
    } cases[] = {
        {"good against normal", {{"A", ConnectionQuality::normal(210)}, {"B", ConnectionQuality::good(80)}}, "B"},
        {"empty", {}, std::nullopt},
        {"a tie", {{"B", ConnectionQuality::good(80)}, {"A", ConnectionQuality::good(80.7)}}, "A"},
        {"only the worst", {{"T", ConnectionQuality::terrible(900)}, {"U", ConnectionQuality::unavailable()}}, "T"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new service for each row, so that keys stored by an earlier one cannot win.
        auto echovan = Echovan::create(true, clients_.factory());
        for (const auto& [key, quality] : testCase.stored) echovan->setQuality(key, quality);
        EXPECT_EQ(echovan->bestQualityKey(), testCase.expected);
    }
}

}  // namespace
}  // namespace echovan
