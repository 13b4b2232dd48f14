/*
 * Drives work items, groups, semaphores and the thread pool with real queues and threads.
 * Semaphores and groups hold blocks back and let them go, so that a test fixes the order it wants
 * to see instead of sleeping and hoping. An empty `sync` on a serial queue serves as a drain: once
 * it returns, whatever was queued there before has run and its effects can be checked. Limits such
 * as 10s are there to end a broken run, not to be reached.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/DispatchWorkItem.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchGroup;
using platform::DispatchQueue;
using platform::DispatchSemaphore;
using platform::DispatchWaitResult;
using platform::DispatchWorkItem;

// Whether cancel() comes before the block has begun or while it is held inside.
enum class CancelWhen { queued, running };

struct CancelCase {
    const char* name;
    CancelWhen when;
    // The expected `finished`: true when the block reaches its end in spite of the cancel.
    bool blockFinishes;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CancelCase& value, std::ostream* out) { *out << value.name; }

class WorkItemCancelTest : public testing::TestWithParam<CancelCase> {};

TEST_P(WorkItemCancelTest, CancelStopsOnlyWhatHasNotStarted) {
    auto queue = DispatchQueue::serial("test.workitem.cancel");
    auto gate = DispatchSemaphore::create(0);
    auto started = DispatchSemaphore::create(0);
    // Set only past the gate, so it tells a block that ran to its end from one that was skipped.
    std::atomic<bool> finished{false};
    auto item = DispatchWorkItem::create([&] {
        started->signal();
        gate->wait(10s);
        finished = true;
    });
    auto notified = DispatchSemaphore::create(0);
    item->notify(queue, [&] { notified->signal(); });

    if (GetParam().when == CancelWhen::queued) {
        queue->async([&] { gate->wait(10s); });  // holds the item back in the queue
        queue->async(item);
        // The serial queue is still inside the blocker, so the item cannot have begun. Opening the
        // gate before the cancel would let it start first.
        item->cancel();
        gate->signal();
    } else {
        queue->async(item);
        // After this signal the block is running, and the closed gate keeps it from ending before
        // the cancel.
        ASSERT_EQ(started->wait(10s), DispatchWaitResult::success);
        item->cancel();
        gate->signal();
    }
    // A cancelled item that never ran counts as done too, so the wait succeeds in both cases.
    EXPECT_EQ(item->wait(10s), DispatchWaitResult::success);
    EXPECT_TRUE(item->isCancelled());
    EXPECT_EQ(finished.load(), GetParam().blockFinishes);
    // Done either way, so the notification arrives.
    EXPECT_EQ(notified->wait(10s), DispatchWaitResult::success);
}

// gtest takes only letters, digits and underscores in these names, and each must be unique within
// the suite.
INSTANTIATE_TEST_SUITE_P(Cases, WorkItemCancelTest,
                         testing::Values(CancelCase{"WhileQueued", CancelWhen::queued, false},
                                         CancelCase{"WhileRunning", CancelWhen::running, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorkItemTest, NotifyRunsOnceAfterPerformAndAtOnceWhenAlreadyDone) {
    auto queue = DispatchQueue::serial("test.workitem.notify");
    // Plain ints are enough: the blocks that change them run on the serial queue, and the test
    // reads them only after a sync() on it.
    int performed = 0;
    int notifiedAfter = -1;
    int notifications = 0;
    auto item = DispatchWorkItem::create([&] { ++performed; });
    item->notify(queue, [&] {
        ++notifications;
        notifiedAfter = performed;
    });
    // Lets a notification sent too early run, so that the check for 0 would catch it.
    queue->sync([] {});
    EXPECT_EQ(notifications, 0);
    // A wait of zero only polls: the item has not been performed yet.
    EXPECT_EQ(item->wait(0ms), DispatchWaitResult::timedOut);

    // Performed twice on the queue, so the notification, queued behind, sees both.
    queue->sync([&] {
        item->perform();
        item->perform();
    });
    queue->sync([] {});
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(notifiedAfter, 2);

    // The item is done already, so this one needs no further perform(): notifications go from 1 to
    // 2 while `performed` stays at 2.
    item->notify(queue, [&] { ++notifications; });
    queue->sync([] {});
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(performed, 2);
}

TEST(DispatchGroupTest, NotifyFiresAfterTheLastLeave) {
    auto queue = DispatchQueue::serial("test.group.notify");
    auto group = DispatchGroup::create();
    std::atomic<int> notified{0};
    // Two enters ask for two leaves: the count goes 2, 1, 0, and the notification is due at 0
    // only.
    group->enter();
    group->enter();
    group->notify(queue, [&] { notified.fetch_add(1); });
    group->leave();
    queue->sync([] {});
    EXPECT_EQ(notified.load(), 0);
    group->leave();
    queue->sync([] {});
    EXPECT_EQ(notified.load(), 1);
}

TEST(DispatchGroupTest, NotifyTracksBlocksQueuedWithTheGroup) {
    auto queue = DispatchQueue::concurrent("test.group.blocks");
    auto group = DispatchGroup::create();
    std::atomic<int> ran{0};
    // Taken inside the notification. Reading `ran` at the end of the test instead could hide one
    // that fired too early.
    std::atomic<int> ranWhenNotified{-1};
    auto notified = DispatchSemaphore::create(0);
    // Each block has to count as a member from the moment it is queued, not from its start;
    // otherwise notify() could find the group empty and fire before all 50 have run.
    for (int i = 0; i < 50; ++i) queue->async(group, [&] { ran.fetch_add(1); });
    group->notify(DispatchQueue::global(), [&] {
        ranWhenNotified = ran.load();
        notified->signal();
    });
    ASSERT_EQ(notified->wait(10s), DispatchWaitResult::success);
    EXPECT_EQ(ranWhenNotified.load(), 50);
}

TEST(DispatchGroupTest, WaitTimesOutWhileAMemberIsInAndReturnsAtOnceWhenEmpty) {
    auto group = DispatchGroup::create();
    EXPECT_TRUE(group->wait(platform::DispatchDuration::max()));  // would hang if it waited
    group->enter();
    EXPECT_FALSE(group->wait(20ms));
    // Captured by value, because the wait below can return while this block is still on its way
    // out of leave().
    DispatchQueue::global()->async([group] { group->leave(); });
    EXPECT_TRUE(group->wait(10s));
}

TEST(DispatchGroupDeathTest, LeaveWithoutEnterIsFatal) {
    auto group = DispatchGroup::create();
    // The statement runs in a child process and the pattern is matched against its standard error,
    // hence the escaped dot and parentheses.
    EXPECT_DEATH(group->leave(), "DispatchGroup\\.leave\\(\\) called more often than enter\\(\\)");
}

TEST(DispatchSemaphoreTest, WaitTakesSignalsAndTimesOutWithoutOne) {
    auto semaphore = DispatchSemaphore::create(1);
    EXPECT_EQ(semaphore->wait(0ms), DispatchWaitResult::success);
    EXPECT_EQ(semaphore->wait(20ms), DispatchWaitResult::timedOut);
    DispatchQueue::global()->async([semaphore] {
        semaphore->signal();
        semaphore->signal();
    });
    EXPECT_EQ(semaphore->wait(10s), DispatchWaitResult::success);
    // Takes the second of the two signals, which leaves none for the poll that follows.
    semaphore->wait();
    EXPECT_EQ(semaphore->wait(0ms), DispatchWaitResult::timedOut);
}

TEST(DispatchPoolTest, GrowsWhenEveryThreadBlocksInALayerWait) {
    // A fixed pool of one thread per core deadlocks here: every block but the last waits for
    // the last one, which only a new thread can run.
    const int blocks = 4 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    auto gate = DispatchGroup::create();
    // Entered before any block is queued: waiting on an empty group returns at once, and nothing
    // would block.
    gate->enter();
    auto done = DispatchGroup::create();
    std::atomic<int> released{0};
    for (int i = 0; i < blocks; ++i) {
        // `last` is worked out for each block as it is queued. With 8 cores there are 32 blocks:
        // 31 wait, the 32nd opens the gate, and `released` ends at 31.
        DispatchQueue::global()->async(done, [&, last = i == blocks - 1] {
            if (last) {
                gate->leave();
            } else if (gate->wait(40s)) {
                released.fetch_add(1);
            }
        });
    }
    ASSERT_TRUE(done->wait(45s));
    EXPECT_EQ(released.load(), blocks - 1);
}

TEST(DispatchPoolTest, GrowsWhenQueuedWorkWaitsBehindBusyThreads) {
    // These blocks wait outside the layer, which the pool cannot see; it grows because the
    // queued ones wait while every thread is busy.
    const int blocks = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 3;
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
    auto done = DispatchGroup::create();
    std::atomic<int> met{0};
    for (int i = 0; i < blocks; ++i) {
        DispatchQueue::global()->async(done, [&] {
            // wait_for gives the mutex back while it waits, which lets the next block in to count
            // itself.
            std::unique_lock lock(mutex);
            ++count;
            arrived.notify_all();
            if (arrived.wait_for(lock, 40s, [&] { return count == blocks; })) met.fetch_add(1);
        });
    }
    // With 8 cores, 11 blocks must meet. A pool stuck at 8 threads would see its first blocks give
    // up after 40s, still within this limit, and the count below would fall short of 11.
    ASSERT_TRUE(done->wait(45s));
    EXPECT_EQ(met.load(), blocks);
}

}  // namespace
