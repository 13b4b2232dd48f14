#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ExecutorTestSupport.h"
#include "testbed/PinnedBackendBundle.h"

namespace parlon {
namespace {

// Counts handler calls per request; every request must end exactly once.
class Tally {
public:
    explicit Tally(std::size_t requests) : calls_(requests) {}

    template <class T>
    ExecutorCompletion<T> completion(std::size_t index) {
        return [this, index](std::optional<T>, std::optional<codrel::HeaderFields>) { record(index); };
    }
    ExecutorErrorHandler errorHandler(std::size_t index) {
        return [this, index](platform::Error, auto, auto) { record(index); };
    }

    bool waitForAll() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(45), [this] { return ended_ == calls_.size(); });
    }
    std::vector<int> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void record(std::size_t index) {
        std::lock_guard lock(mutex_);
        if (calls_[index]++ == 0) ++ended_;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> calls_;
    std::size_t ended_ = 0;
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
            const auto& backend = round % 2 == 0 ? second : first;
            ASSERT_TRUE(api->updateDispatchers(backend.domain()).has_value());
            authorization->setDispatcher(*authorization->makeDispatcher(backend.domain()));
        }
    });
    go.store(true);
    for (auto& sender : senders) sender.join();
    replacer.join();

    ASSERT_TRUE(tally.waitForAll());
    for (const int calls : tally.calls()) EXPECT_EQ(calls, 1);
    EXPECT_EQ(first.requests().size() + second.requests().size(), kThreads * kPerThread);
}

}  // namespace
}  // namespace parlon
