#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

TEST(QtMainQueue, BlockFromWorkerRunsOnGuiThread) {
    std::atomic<bool> ran{false};
    std::atomic<bool> onGuiThread{false};
    std::thread worker([&] {
        platform::DispatchQueue::main()->async([&] {
            onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread() &&
                          platform::MainLoop::isMainThread();
            ran = true;
        });
    });
    worker.join();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return ran.load(); }));
    EXPECT_TRUE(onGuiThread);
}

// One wake-up runs the blocks queued when it starts; a block they queue waits for the next pass,
// so Qt's own events get their turn in between.
TEST(QtMainQueue, BlockQueuedDuringPassRunsOnNextPass) {
    std::vector<int> order;
    platform::DispatchQueue::main()->async([&] {
        order.push_back(1);
        platform::DispatchQueue::main()->async([&] { order.push_back(2); });
    });
    platform::MainLoop::drainQueued();
    EXPECT_EQ(order, (std::vector<int>{1}));
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// The main queue is serial: it hands the loop one block at a time. Blocks already queued when a
// pass starts still all run in it, in order; one painted frame between each would delay the last
// of a burst of notices by a frame per notice.
TEST(QtMainQueue, BlocksQueuedBeforePassAllRunInIt) {
    std::vector<int> order;
    std::thread worker([&] {
        for (int block = 1; block <= 3; ++block)
            platform::DispatchQueue::main()->async([&, block] { order.push_back(block); });
    });
    worker.join();
    platform::MainLoop::drainQueued();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Wake-ups posted from many threads while the GUI thread keeps draining: every block runs, and the
// hand-over of each wake-up to the GUI thread is ordered in a way ThreadSanitizer can see.
TEST(QtMainQueue, WakeUpsFromManyThreadsWhileLoopDrains) {
    constexpr int kThreads = 4;
    constexpr int kBlocksEach = 300;
    std::atomic<int> ran{0};
    std::vector<std::thread> workers;
    for (int thread = 0; thread < kThreads; ++thread) {
        workers.emplace_back([&] {
            for (int block = 0; block < kBlocksEach; ++block) {
                platform::DispatchQueue::main()->async([&] { ran.fetch_add(1); });
            }
        });
    }
    const bool allRan = testbed_desktop::waitForUi([&] { return ran.load() == kThreads * kBlocksEach; });
    for (auto& worker : workers) worker.join();
    EXPECT_TRUE(allRan);
}

TEST(QtMainQueue, QtLoopAloneDrainsMainQueue) {
    bool ran = false;
    platform::DispatchQueue::main()->async([&] { ran = true; });
    // Only Qt's event processing, no drain of our own.
    for (int pass = 0; pass < 100 && !ran; ++pass) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    EXPECT_TRUE(ran);
}

}  // namespace
