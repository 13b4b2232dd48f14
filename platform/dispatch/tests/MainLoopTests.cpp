/*
 * Checks that blocks posted to the main queue wait until the main thread drains them through
 * runUntil, run or drain. The tests post from plain threads or from another queue, then let the
 * loop run on the test's own thread, which has to be the main thread. Results land in locals
 * captured by reference, so a test waits for its blocks before those locals go out of scope. The
 * death tests cover calls that must abort the process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchGroup;
using platform::DispatchQueue;
using platform::MainLoop;

struct BlockRun {
    int thread;
    int index;
    bool onMainThread;
    std::thread::id id;
};

TEST(MainLoopTest, BlocksFromOtherThreadsRunInOrderOnlyWhileTheLoopDrainsOnTheMainThread) {
    constexpr int kThreads = 4;
    constexpr int kBlocksPerThread = 100;
    ASSERT_TRUE(MainLoop::isMainThread());
    std::mutex mutex;
    std::vector<BlockRun> runs;
    std::vector<std::thread> producers;
    for (int thread = 0; thread < kThreads; ++thread) {
        producers.emplace_back([&, thread] {
            for (int index = 0; index < kBlocksPerThread; ++index) {
                DispatchQueue::main()->async([&, thread, index] {
                    std::lock_guard lock(mutex);
                    runs.push_back({thread, index, MainLoop::isMainThread(), std::this_thread::get_id()});
                });
            }
        });
    }
    // After the joins all 400 blocks are posted while the main thread has not yet entered the
    // loop, so an empty list shows that posting alone runs nothing.
    for (auto& producer : producers) producer.join();
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(runs.empty());
    }

    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            std::lock_guard lock(mutex);
            return runs.size() == kThreads * kBlocksPerThread;
        },
        10s));
    std::vector<int> next(kThreads, 0);
    for (const auto& run : runs) {
        EXPECT_TRUE(run.onMainThread);
        EXPECT_EQ(run.id, std::this_thread::get_id());
        // Order is fixed per producer, while producers may interleave. For runs (2,0), (0,0),
        // (2,1) the counter of producer 2 goes 0, 1, 2 and both of its indexes match.
        EXPECT_EQ(run.index, next[run.thread]++);
    }
}

TEST(MainLoopTest, RunDrainsUntilQuit) {
    std::vector<int> order;
    DispatchQueue::global()->async([&] {
        DispatchQueue::main()->async([&] {
            order.push_back(1);
            DispatchQueue::main()->async([&] {
                order.push_back(2);
                MainLoop::quit();
            });
        });
    });
    MainLoop::run();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(MainLoopTest, WakerHearsOfEveryBlockAndDrainRunsThemAndTheirFollowers) {
    std::atomic<int> wakes{0};
    MainLoop::setWaker([&] { wakes.fetch_add(1); });
    std::vector<int> order;
    auto posted = DispatchGroup::create();
    DispatchQueue::global()->async(posted, [&] {
        DispatchQueue::main()->async([&] {
            order.push_back(1);
            DispatchQueue::main()->async([&] { order.push_back(2); });
        });
    });
    // The group covers the global block, not the main-queue block it posts. Waiting for that one
    // here would time out, because this thread is not draining.
    ASSERT_TRUE(posted->wait(10s));
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_TRUE(order.empty());
    MainLoop::drain();
    // The waker refers to the local counter, so it is removed before the counter goes out of
    // scope.
    MainLoop::setWaker({});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // One wake came from the first block and one from the follower posted during the drain.
    EXPECT_EQ(wakes.load(), 2);
}

TEST(MainLoopTest, SyncOntoTheMainQueueRunsOnTheMainThreadInsideTheCallersQueue) {
    auto queue = DispatchQueue::serial("test.main.sync");
    EXPECT_TRUE(DispatchQueue::main()->isCurrent());
    std::atomic<bool> finished{false};
    bool onMainThread = false;
    bool callerQueueCurrent = false;
    int value = 0;
    queue->async([&] {
        value = DispatchQueue::main()->sync([&] {
            onMainThread = MainLoop::isMainThread();
            callerQueueCurrent = queue->isCurrent();
            return 3;
        });
        // Set after value is written, so once the main thread sees true it also sees the 3.
        finished = true;
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.load(); }, 10s));
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(callerQueueCurrent);
    EXPECT_EQ(value, 3);
}

TEST(MainLoopDeathTest, SyncOntoTheMainQueueFromTheMainThreadIsFatal) {
    EXPECT_DEATH(DispatchQueue::main()->sync([] {}), "queue \"main\".*would deadlock");
}

TEST(MainLoopDeathTest, InterfaceWorkOffTheMainThreadIsFatalNamingWhatWasTouched) {
    platform::requireMainThread("Layer");  // the main thread passes
    // Without the join, destroying the joinable std::thread would itself terminate the child, and
    // without the expected message.
    EXPECT_DEATH(std::thread([] { platform::requireMainThread("LocationsWidget"); }).join(),
                 "UI touched off the main thread: LocationsWidget");
}

}  // namespace
