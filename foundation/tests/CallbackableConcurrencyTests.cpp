/*
 * Registers one-shot closures from eight threads while another thread keeps firing them, and
 * checks that none is lost or repeated. Each closure raises a counter of its own, so a count of 0
 * is a loss and a count above 1 a repeat. The test runs once with a concurrent queue in the
 * handler and once with none.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "bedrune/Callbackable.h"
#include "platform/dispatch/DispatchQueue.h"

namespace bedrune {
namespace {

enum class Status { connected };

class Handler : public Callbackable<Status> {
public:
    explicit Handler(std::shared_ptr<platform::DispatchQueue> queue) : Callbackable(std::move(queue)) {}
};

class CallbackOnceConcurrencyTest : public ::testing::TestWithParam<bool> {};

TEST_P(CallbackOnceConcurrencyTest, EveryOneShotClosureRunsExactlyOnce) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    Handler handler(GetParam() ? platform::DispatchQueue::concurrent("handler-callbacks") : nullptr);
    std::vector<std::atomic<int>> runs(kThreads * kPerThread);
    // Threads still registering; the firer loops until this reaches 0.
    std::atomic<int> registering{kThreads};

    std::thread firer([&] {
        while (registering.load() > 0) handler.callbackOnce(Status::connected);
    });
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int i = 0; i < kPerThread; ++i) {
                // Gives each closure its own slot among the 4000: thread 2 with i = 5 uses 2 * 500
                // + 5 = 1005.
                auto& counter = runs[static_cast<std::size_t>(thread * kPerThread + i)];
                handler.on(Status::connected, [&counter] { counter.fetch_add(1); });
            }
            registering.fetch_sub(1);
        });
    }
    for (auto& thread : threads) thread.join();
    firer.join();
    // What the firer has not yet taken runs now.
    handler.callbackOnce(Status::connected);

    int lost = 0;
    int repeated = 0;
    for (const auto& count : runs) {
        if (count.load() == 0) ++lost;
        if (count.load() > 1) ++repeated;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(repeated, 0);
}

INSTANTIATE_TEST_SUITE_P(QueueOrNot, CallbackOnceConcurrencyTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithQueue" : "WithoutQueue"; });

}  // namespace
}  // namespace bedrune
