/*
 * Checks the ordering and identity rules of dispatch queues: serial order, barriers on a
 * concurrent queue, values returned by sync, isCurrent, and how long a queue lives. Blocks write
 * to locals captured by reference, and a closing sync, barrier or group wait makes sure they are
 * done before the test reads the results. Semaphores and groups hold blocks at chosen points, so
 * the order of events does not rest on sleeps. The death tests cover a sync onto a queue that the
 * calling block already occupies, which could never return.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchGroup;
using platform::DispatchQueue;
using platform::DispatchSemaphore;
using platform::DispatchWaitResult;

TEST(DispatchQueueTest, SerialQueueRunsBlocksFromManyThreadsOneAtATimeInEachThreadsOrder) {
    constexpr int kThreads = 8;
    constexpr int kBlocksPerThread = 1250;
    auto queue = DispatchQueue::serial("test.serial.order");
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // Touched only from the queue's blocks: the queue alone keeps this safe.
    std::vector<std::vector<int>> seen(kThreads);

    std::vector<std::thread> producers;
    for (int thread = 0; thread < kThreads; ++thread) {
        producers.emplace_back([&, thread] {
            for (int index = 0; index < kBlocksPerThread; ++index) {
                queue->async([&, thread, index] {
                    // fetch_add returns the previous count, so anything other than 0 means another
                    // block was inside at that moment.
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    seen[thread].push_back(index);
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (auto& producer : producers) producer.join();
    // With the producers joined, all 10000 blocks are queued ahead of this empty one. Its return
    // means they have run, and the plain vectors can be read from this thread.
    queue->sync([] {});

    EXPECT_FALSE(overlapped);
    for (int thread = 0; thread < kThreads; ++thread) {
        // Asserting the size first keeps the index loop below within bounds.
        ASSERT_EQ(seen[thread].size(), static_cast<std::size_t>(kBlocksPerThread)) << "thread " << thread;
        for (int index = 0; index < kBlocksPerThread; ++index) ASSERT_EQ(seen[thread][index], index);
    }
}

TEST(DispatchQueueTest, BarrierWaitsForEarlierBlocksAndHoldsBackLaterOnes) {
    constexpr int kBlocks = 4;
    auto queue = DispatchQueue::concurrent("test.concurrent.barrier");
    auto started = DispatchSemaphore::create(0);
    auto release = DispatchGroup::create();
    // An entered group makes its waiters block until the matching leave().
    release->enter();
    std::atomic<int> earlierEnded{0};
    std::atomic<int> laterStarted{0};
    std::atomic<bool> barrierDone{false};
    std::atomic<bool> laterRanBeforeBarrier{false};
    int endedWhenBarrierStarted = -1;
    int laterWhenBarrierStarted = -1;

    for (int i = 0; i < kBlocks; ++i) {
        queue->async([&] {
            started->signal();
            // Held until every earlier block runs at once: proves they run side by side.
            release->wait(10s);
            earlierEnded.fetch_add(1);
        });
    }
    // Queued between the two sets of blocks. It must see all 4 earlier blocks ended and none of
    // the later ones started, and it records both counts for checking afterwards.
    queue->asyncBarrier([&] {
        endedWhenBarrierStarted = earlierEnded.load();
        laterWhenBarrierStarted = laterStarted.load();
        barrierDone = true;
    });
    for (int i = 0; i < kBlocks; ++i) {
        queue->async([&] {
            laterStarted.fetch_add(1);
            if (!barrierDone) laterRanBeforeBarrier = true;
        });
    }
    // Each earlier block signals once and then holds, so four signals arrive promptly only if all
    // four run at the same time.
    for (int i = 0; i < kBlocks; ++i) ASSERT_EQ(started->wait(10s), DispatchWaitResult::success);
    // The earlier blocks are still held here, so neither the barrier nor anything behind it may
    // have started.
    EXPECT_FALSE(barrierDone);
    EXPECT_EQ(laterStarted.load(), 0);
    release->leave();
    // Waits for everything queued before it, so the plain integers written by the barrier can be
    // read after it returns.
    queue->syncBarrier([] {});

    EXPECT_EQ(endedWhenBarrierStarted, kBlocks);
    EXPECT_EQ(laterWhenBarrierStarted, 0);
    EXPECT_EQ(laterStarted.load(), kBlocks);
    EXPECT_FALSE(laterRanBeforeBarrier);
}

TEST(DispatchQueueTest, SyncReturnsTheBlocksValueAfterEarlierBlocks) {
    auto serial = DispatchQueue::serial("test.sync.serial");
    auto concurrent = DispatchQueue::concurrent("test.sync.concurrent");
    std::vector<int> order;
    serial->async([&] { order.push_back(1); });
    EXPECT_EQ(serial->sync([&] {
        order.push_back(2);
        return std::string("value");
    }),
              "value");
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(concurrent->syncBarrier([] { return 7; }), 7);
    EXPECT_EQ(DispatchQueue::global()->sync([] { return 8; }), 8);
    int target = 0;
    // The lambda returns a reference and sync passes it on as one. Assigning to an int returned by
    // value would not compile.
    serial->sync([&]() -> int& { return target; }) = 5;
    EXPECT_EQ(target, 5);
}

// A probe gets two fresh serial queues and returns the first one's isCurrent() from whatever
// context it sets up.
struct CurrentCase {
    const char* name;
    // Runs in some context and reports what `queue` says of itself there.
    std::function<bool(const std::shared_ptr<DispatchQueue>& queue,
                       const std::shared_ptr<DispatchQueue>& other)>
        probe;
    bool expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CurrentCase& value, std::ostream* out) { *out << value.name; }

class IsCurrentTest : public testing::TestWithParam<CurrentCase> {};

TEST_P(IsCurrentTest, AnswersForTheCallingThread) {
    auto queue = DispatchQueue::serial("test.current.queue");
    auto other = DispatchQueue::serial("test.current.other");
    EXPECT_EQ(GetParam().probe(queue, other), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsCurrentTest,
    testing::Values(
        CurrentCase{"Outside", [](auto& queue, auto&) { return queue->isCurrent(); }, false},
        CurrentCase{"InsideItsBlock",
                    [](auto& queue, auto&) { return queue->sync([&] { return queue->isCurrent(); }); }, true},
        CurrentCase{"InsideAsyncBlock",
                    [](auto& queue, auto&) {
                        // Starts as false, so a wait that times out fails the case, which expects
                        // true.
                        std::atomic<bool> current{false};
                        auto done = DispatchGroup::create();
                        queue->async(done, [&] { current = queue->isCurrent(); });
                        done->wait(std::chrono::seconds(10));
                        return current.load();
                    },
                    true},
        CurrentCase{"BeneathNestedSyncFromAnotherQueue",
                    [](auto& queue, auto& other) {
                        // The inner block belongs to the other queue, but the first queue is still
                        // occupied beneath it and therefore counts as current.
                        return queue->sync([&] { return other->sync([&] { return queue->isCurrent(); }); });
                    },
                    true},
        CurrentCase{"OnADifferentQueue",
                    [](auto& queue, auto& other) { return other->sync([&] { return queue->isCurrent(); }); },
                    false},
        CurrentCase{"AfterTheBlockReturned",
                    [](auto& queue, auto&) {
                        // The queue must stop being current once its block returns, even though
                        // this same thread made the call.
                        queue->sync([] {});
                        return queue->isCurrent();
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

using DispatchQueueDeathTest = testing::Test;

// The inner sync would wait for the outer block to end, while the outer block waits for the inner
// sync. The process is expected to stop with a message naming the queue.
TEST_F(DispatchQueueDeathTest, SyncOntoTheRunningSerialQueueIsFatal) {
    auto queue = DispatchQueue::serial("test.self");
    EXPECT_DEATH(queue->sync([&] { queue->sync([] {}); }), "queue \"test\\.self\".*would deadlock");
}

TEST_F(DispatchQueueDeathTest, SyncBackOntoAQueueHeldBeneathANestedSyncIsFatal) {
    auto a = DispatchQueue::serial("test.a");
    auto b = DispatchQueue::serial("test.b");
    // The first queue is held two levels down, not by the innermost block, so checking just the
    // innermost queue would miss this case.
    EXPECT_DEATH(a->sync([&] { b->sync([&] { a->syncBarrier([] {}); }); }),
                 "queue \"test\\.a\".*would deadlock");
}

TEST_F(DispatchQueueDeathTest, SyncFromABlockOnThePoolIsFatalToo) {
    auto queue = DispatchQueue::serial("test.pool.self");
    // Here the failing sync runs in an async block. The group wait keeps the child process in the
    // statement until that block has been reached.
    EXPECT_DEATH(
        {
            auto done = DispatchGroup::create();
            queue->async(done, [&] { queue->sync([] {}); });
            done->wait(std::chrono::seconds(10));
        },
        "queue \"test\\.pool\\.self\".*would deadlock");
}

TEST(DispatchQueueTest, QueuedBlocksOutliveTheLastHandle) {
    auto gate = DispatchSemaphore::create(0);
    auto done = DispatchGroup::create();
    std::atomic<int> ran{0};
    std::weak_ptr<DispatchQueue> weak;
    {
        auto queue = DispatchQueue::serial("test.dropped");
        weak = queue;
        // Holds the queue busy until the gate is signalled, so the three counting blocks are still
        // queued when the only handle goes away. The gate is captured by value, so the block
        // shares its ownership.
        queue->async([gate] { gate->wait(std::chrono::seconds(10)); });
        for (int i = 0; i < 3; ++i) queue->async(done, [&] { ran.fetch_add(1); });
    }
    gate->signal();
    ASSERT_TRUE(done->wait(10s));
    EXPECT_EQ(ran.load(), 3);
    // The last job lets go of the queue just after its block ran.
    for (int i = 0; i < 1000 && !weak.expired(); ++i) std::this_thread::sleep_for(1ms);
    // The weak pointer shows that the queue is released once its blocks are done; the loop above
    // allows up to 1000 sleeps for that.
    EXPECT_TRUE(weak.expired());
}

}  // namespace
