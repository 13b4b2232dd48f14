/*
 * Runs a dispatcher from several threads against a local HTTP server. One test blocks inside a
 * handler until a second request has been handled, the other dispatches from four threads and
 * counts the handler calls of each request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "codrel/DefaultDispatcher.h"
#include "codrel/SessionFactory.h"
#include "testbed/HttpTestServer.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace codrel {
namespace {

using test::TestRoute;
using Dispatcher = DefaultDispatcher<TestRoute>;

class DispatcherConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.on("GET", "/", [](auto&) { return testbed::TestResponse{.status = 200, .body = "{}"}; });
        target_ = Dispatcher::create(NetworkConfiguration::create(
            test::url(server_.url()), make(SessionFactory::shared), PinningMode::none()));
    }

    // Declared before target_, so the server is destroyed after the fixture lets go of the
    // dispatcher.
    testbed::HttpTestServer server_;
    std::shared_ptr<Dispatcher> target_;
};

// A handler that waits for a second request it started finishes: handlers never share one thread.
TEST_F(DispatcherConcurrencyTest, AHandlerMayWaitForAnotherRequest) {
    const auto& target = target_;
    std::atomic<bool> outerDone = false;
    target->dispatch(TestRoute(), RawSuccessHandler([&](auto, auto) {
                         testbed::Recorder<bool> inner;
                         target->dispatch(TestRoute(),
                                          RawSuccessHandler([&](auto, auto) { inner.record(true); }),
                                          ErrorHandler());
                         EXPECT_TRUE(inner.waitForCount(1, std::chrono::seconds(20)));
                         outerDone = true;
                     }),
                     ErrorHandler());
    // Waits longer than the inner 20 seconds, so a blocked inner request fails at its own check
    // first.
    EXPECT_TRUE(testbed::waitFor([&] { return outerDone.load(); }, std::chrono::seconds(30)));
}

TEST_F(DispatcherConcurrencyTest, ManyParallelDispatchesResolveOnceEach) {
    const auto& target = target_;
    constexpr int kCount = 200;
    // The counters are atomic because handlers may run at the same time on different threads. The
    // vector gets its full size here, since atomics cannot be moved when it grows.
    std::vector<std::atomic<int>> calls(kCount);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            // Thread 1 takes 1, 5, 9 and so on up to 197: each thread has 50 indexes and no index
            // is taken twice.
            for (int index = thread; index < kCount; index += 4) {
                // Success and failure raise the same counter, so a request that reported both ways
                // would show as 2.
                target->dispatch(TestRoute(), RawSuccessHandler([&, index](auto, auto) { ++calls[index]; }),
                                 [&, index](platform::Error) { ++calls[index]; });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto allCalled = [&] {
        return std::ranges::all_of(calls, [](const std::atomic<int>& count) { return count.load() > 0; });
    };
    ASSERT_TRUE(testbed::waitFor(allCalled, std::chrono::seconds(40)));
    // The wait above accepts any count over 0, so that a request reported twice fails here instead
    // of looking like a timeout.
    EXPECT_TRUE(std::ranges::all_of(calls, [](const std::atomic<int>& count) { return count.load() == 1; }));
    EXPECT_EQ(server_.requestCount(), static_cast<std::size_t>(kCount));
}

}  // namespace
}  // namespace codrel
