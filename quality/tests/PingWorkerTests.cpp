/*
 * Follows one ping from its start to its result: a PingOperation on an operation queue runs a
 * PingWorker over a fake echo client. Time is virtual, so requests, timer ticks and results fall
 * on exact milliseconds. startPing() wires the parts together and records each result with the
 * time it came; advance() moves the clock only while the worker's queue is settled. The queues
 * work on their own, so tests wait for a recorded count before they look at requests, results or
 * log lines.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bedrune/Logger.h"
#include "echovan/PingOperation.h"
#include "echovan/PingWorker.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/dispatch/TimerService.h"
#include "platform_icmp_testing/FakeIcmpEchoClients.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"

namespace echovan {
namespace {

using namespace std::chrono_literals;
using platform_icmp_testing::FakeHost;
using platform_icmp_testing::FakeIcmpEchoClients;

struct Result {
    double milliseconds;
    // Taken from the timer service inside the callback, so it is virtual time and comparable with
    // the times of the sent requests.
    std::chrono::steady_clock::time_point time;
};

double millisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One ping of host "server" over a fake client, on a virtual clock, with logging into a
// scratch home.
class PingWorkerTest : public ::testing::Test {
protected:
    PingWorkerTest() {
        // The logger is shared by the whole process, so one left by another test is dropped first.
        // Members are built before this body runs, so home_ is already in place when logging is
        // set up.
        bedrune::Logger::resetForTesting();
        bedrune::Logger::makeLogging(true);
    }
    // Runs before the members are destroyed, so the logger is reset while its scratch home still
    // exists.
    ~PingWorkerTest() override { bedrune::Logger::resetForTesting(); }

    std::shared_ptr<PingOperation> startPing(FakeHost host) {
        // Must come before the worker is created, because PingWorker::create() asks the factory
        // for the client of this host at once.
        clients_.setHost("server", host);
        worker_ = PingWorker::create("server", clients_.factory());
        auto operation = PingOperation::create(worker_, [this](double milliseconds) {
            results_.record(Result{milliseconds, platform::TimerService::shared().now()});
        });
        // The queue starts the operation by itself, so a caller has to wait for the first request
        // before it moves the clock.
        queue_->addOperation(operation);
        return operation;
    }

    // Lets the worker's queue finish what it does (the resend timer is scheduled just after the
    // first request), moves the clock, then lets the queue run what that posted.
    void advance(platform::DispatchDuration by) {
        worker_->queue()->sync([] {});
        clock_.advance(by);
        worker_->queue()->sync([] {});
    }

    const std::vector<platform_icmp_testing::SentRequest> sent() { return clients_.sent().values(); }

    std::vector<std::string> logLinesWith(const std::string& text) const {
        std::vector<std::string> lines;
        std::ifstream file(*bedrune::Logger::shared()->filePath());
        for (std::string line; std::getline(file, line);) {
            if (line.find(text) != std::string::npos) lines.push_back(line);
        }
        return lines;
    }

    testbed::ScopedHome home_;
    platform::ScopedVirtualClock clock_;
    FakeIcmpEchoClients clients_;
    std::shared_ptr<platform::OperationQueue> queue_ = platform::OperationQueue::create();
    std::shared_ptr<PingWorker> worker_;
    testbed::Recorder<Result> results_;
};

TEST_F(PingWorkerTest, AnUnresolvableHostFailsWithoutARequest) {
    startPing(FakeHost{.resolves = false});
    ASSERT_TRUE(results_.waitForCount(1));
    EXPECT_EQ(results_.values()[0].milliseconds, 1501);
    // The client never started, so the worker had no occasion to send.
    EXPECT_TRUE(sent().empty());
    const auto lines = logLinesWith("[PingWorker]: pinger did fail ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("server"), std::string::npos);
}

struct ReplyCase {
    std::string name;
    // Counts the requests sent by the time of the reply; each one after the first costs a 1500 ms
    // advance.
    std::size_t requestsBeforeReply;
    std::size_t answeredRequest;  // index among the requests sent
    platform::DispatchDuration replyAfterLastRequest;
    double expected;

    friend void PrintTo(const ReplyCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class PingWorkerReplyTest : public PingWorkerTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(PingWorkerReplyTest, AReplyIsMeasuredFromTheRequestItAnswers) {
    const auto& testCase = GetParam();
    startPing(FakeHost{});
    ASSERT_TRUE(clients_.sent().waitForCount(1));
    // Starts at 2 because the first request goes out without any time passing.
    for (std::size_t request = 2; request <= testCase.requestsBeforeReply; ++request) {
        advance(1500ms);
        ASSERT_TRUE(clients_.sent().waitForCount(request));
    }
    advance(testCase.replyAfterLastRequest);
    const auto requests = sent();
    // Also shows that the last advance, being shorter than a tick, brought no further request.
    ASSERT_EQ(requests.size(), testCase.requestsBeforeReply);
    clients_.client("server")->reply(requests[testCase.answeredRequest].sequenceNumber);
    ASSERT_TRUE(results_.waitForCount(1));
    // In the last case the reply comes 100 ms after the second request but answers the first, sent
    // 1500 ms earlier, so 1600 is expected and not 100.
    EXPECT_NEAR(results_.values()[0].milliseconds, testCase.expected, 0.001);
    EXPECT_TRUE(clients_.client("server")->isStopped());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PingWorkerReplyTest,
    ::testing::Values(
        // No timer tick has happened: only one request went out.
        ReplyCase{"FirstRequestAfter40ms", 1, 0, 40ms, 40},
        ReplyCase{"SecondRequestAfter300ms", 2, 1, 300ms, 300},
        // A late answer to the first request is not taken for a quick answer to the second.
        ReplyCase{"FirstRequest100msAfterTheSecondWasSent", 2, 0, 100ms, 1600}),
    [](const auto& info) { return info.param.name; });

TEST_F(PingWorkerTest, WithoutRepliesThreeRequestsGoOutAndTheFailureComesAtFourAndAHalfSeconds) {
    startPing(FakeHost{});
    ASSERT_TRUE(clients_.sent().waitForCount(1));
    const auto start = sent()[0].time;
    for (std::size_t request = 2; request <= 3; ++request) {
        advance(1500ms);
        ASSERT_TRUE(clients_.sent().waitForCount(request));
    }
    // At 3000 ms the third request has only just gone out and still has its full 1500 ms to be
    // answered.
    EXPECT_TRUE(results_.values().empty());
    advance(1500ms);
    ASSERT_TRUE(results_.waitForCount(1));
    // Moves on to 6000 ms, where a timer still running would tick again; the counts below show
    // neither a fourth request nor a second result.
    advance(1500ms);
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(millisecondsBetween(start, requests[1].time), 1500);
    EXPECT_EQ(millisecondsBetween(start, requests[2].time), 3000);
    EXPECT_EQ(results_.values()[0].milliseconds, 1501);
    EXPECT_EQ(millisecondsBetween(start, results_.values()[0].time), 4500);
    EXPECT_EQ(results_.count(), 1u);
}

TEST_F(PingWorkerTest, ASendFailureGivesTheFailureValueAndThenItsLine) {
    startPing(FakeHost{.sendFails = true});
    ASSERT_TRUE(results_.waitForCount(1));
    EXPECT_EQ(results_.values()[0].milliseconds, 1501);
    // The worker completes before it logs, so the result can be recorded while the line is still
    // unwritten. The sync waits for that block to end.
    worker_->queue()->sync([] {});
    EXPECT_EQ(logLinesWith("[PingWorker]: pinge did fail to send packet ").size(), 1u);
    // The fake records the attempt although the send failed, and the failure ends the ping without
    // a retry.
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(PingWorkerTest, CancellingWhileWaitingReportsNothingAndStopsTheClient) {
    auto operation = startPing(FakeHost{});
    ASSERT_TRUE(clients_.sent().waitForCount(1));
    operation->cancel();
    EXPECT_TRUE(clients_.client("server")->isStopped());
    // A reply that arrives after the cancellation must not be reported.
    clients_.client("server")->reply(sent()[0].sequenceNumber);
    // Past the 4500 ms at which a ping still running would have given up and reported its failure.
    advance(5000ms);
    queue_->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(results_.count(), 0u);
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_TRUE(operation->isFinished());
}

TEST_F(PingWorkerTest, AnOperationHoldsItsPlaceUntilItsSocketIsClosed) {
    // With holdsClose the client does not say that its socket is closed until finishClosing() is
    // called.
    auto operation = startPing(FakeHost{.holdsClose = true});
    ASSERT_TRUE(clients_.sent().waitForCount(1));
    clients_.client("server")->reply(sent()[0].sequenceNumber);
    ASSERT_TRUE(results_.waitForCount(1));
    // Once the queue is drained, the block that reported the result has also asked the client to
    // stop, so only the closing is still awaited.
    worker_->queue()->sync([] {});
    EXPECT_FALSE(operation->isFinished());
    // The result is out, yet the operation still counts, so the queue cannot give its place to
    // another ping.
    EXPECT_EQ(queue_->operationCount(), 1u);
    clients_.client("server")->finishClosing();
    queue_->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(operation->isFinished());
}

}  // namespace
}  // namespace echovan
