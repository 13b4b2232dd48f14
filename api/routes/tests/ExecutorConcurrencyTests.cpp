/*
 * Eight sender threads issue 48 requests through two executors while another thread keeps moving
 * both executors between two fake backends. Each request carries its own index, and whichever of
 * its two handlers runs records that index in the shared tally. The results are read only after
 * every thread is joined and every handler copy is gone, because a second call arriving later
 * would otherwise go unnoticed. The backends must together have received exactly as many requests
 * as were made, so none was lost or sent twice during a switch.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "ExecutorTestSupport.h"
#include "testbed/PinnedBackendBundle.h"
#include "testbed/Recorder.h"

namespace parlon {
namespace {

// Which request each handler call ended; every request must end exactly once.
class Tally {
public:
    explicit Tally(std::size_t requests) : requests_(requests) {}

    template <class T>
    ExecutorCompletion<T> completion(std::size_t index) {
        // The handler shares ownership of the recorder, so it may outlive the tally. Its copy of
        // the token holds back the release signal until the handler itself is destroyed.
        return [ended = ended_, token = release_.token(), index](
                   std::optional<T>, std::optional<codrel::HeaderFields>) { ended->record(index); };
    }
    ExecutorErrorHandler errorHandler(std::size_t index) {
        return [ended = ended_, token = release_.token(), index](platform::Error, auto, auto) {
            ended->record(index);
        };
    }

    // How often each request ended, once every handler has been let go of (none can run after).
    std::optional<std::vector<int>> finalCalls() {
        // This counts calls, not distinct requests, so a duplicate could reach the total early;
        // waiting for the release as well lets the remaining handlers finish. The release drops
        // the tally's own token, so handlers must be made before this call.
        if (!ended_->waitForCount(requests_, std::chrono::seconds(45)) || !release_.waitForRelease()) {
            return std::nullopt;
        }
        std::vector<int> calls(requests_, 0);
        for (const auto index : ended_->values()) ++calls.at(index);
        return calls;
    }

private:
    const std::size_t requests_;
    std::shared_ptr<testbed::Recorder<std::size_t>> ended_ =
        std::make_shared<testbed::Recorder<std::size_t>>();
    test::HandlerRelease release_;
};

TEST(ExecutorConcurrencyTest, RequestsRaceDispatcherReplacementAndEachEndsOnce) {
    constexpr std::size_t kThreads = 8;
    constexpr std::size_t kPerThread = 6;
    constexpr int kReplacements = 100;
    testbed::PinnedBackendBundle bundle(test::authority());
    testbed::FakeBackend first(test::authority());
    testbed::FakeBackend second(test::authority());
    const auto api = test::apiExecutor(first);
    const auto authorization = test::authorizationExecutor(first);
    Tally tally(kThreads * kPerThread);
    std::atomic<bool> go{false};

    std::vector<std::thread> senders;
    for (std::size_t thread = 0; thread < kThreads; ++thread) {
        senders.emplace_back([&, thread] {
            while (!go.load()) std::this_thread::yield();
            for (std::size_t n = 0; n < kPerThread; ++n) {
                // Indexes never overlap between threads: thread 2 with n = 3 gives 2 * 6 + 3 = 15,
                // and 15 % 3 = 0 picks the locations call.
                const auto index = thread * kPerThread + n;
                switch (index % 3) {
                    case 0:
                        api->fetchLocations("t", tally.completion<std::vector<Location>>(index),
                                            tally.errorHandler(index));
                        break;
                    case 1:
                        api->account("t", tally.completion<Account>(index), tally.errorHandler(index));
                        break;
                    default:
                        authorization->otpCheck("otp", "1", tally.completion<IdentityResponse>(index),
                                                tally.errorHandler(index));
                }
            }
        });
    }
    std::thread replacer([&] {
        while (!go.load()) std::this_thread::yield();
        for (int round = 0; round < kReplacements; ++round) {
            // Round 0 goes to the second backend because both executors start on the first, so
            // even the first round is a real change.
            const auto& backend = round % 2 == 0 ? second : first;
            ASSERT_TRUE(api->updateDispatchers(backend.domain()).has_value());
            authorization->setDispatcher(*authorization->makeDispatcher(backend.domain()));
        }
    });
    go.store(true);
    for (auto& sender : senders) sender.join();
    replacer.join();

    const auto calls = tally.finalCalls();
    ASSERT_TRUE(calls.has_value());
    EXPECT_EQ(*calls, std::vector<int>(kThreads * kPerThread, 1));
    EXPECT_EQ(first.requests().size() + second.requests().size(), kThreads * kPerThread);
}

}  // namespace
}  // namespace parlon
