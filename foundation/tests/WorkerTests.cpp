/*
 * Checks a worker's thread from the outside: a block given to start() runs on it, the thread
 * outlives the block, and it ends on stop() or when the worker is dropped. Each test makes a
 * CountingWorker, starts it and polls with waitFor() until runs reaches the expected count, since
 * the block runs on another thread. What a block stored is read only after that wait.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "bedrune/Worker.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "testbed/WaitFor.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchSemaphore;
using platform::DispatchWaitResult;

// Tells when each run of the block has ended, and names its threads after itself.
class CountingWorker : public bedrune::Worker {
public:
    std::atomic<int> runs{0};

protected:
    void runBlock() override {
        // The base call comes first, so a test that sees the new count also sees everything the
        // block wrote.
        Worker::runBlock();
        ++runs;
    }
    std::string_view typeName() const override { return "CountingWorkerThread"; }
};

std::shared_ptr<CountingWorker> makeWorker() { return std::make_shared<CountingWorker>(); }

// Linux lists the live threads of a process under /proc/self/task, so a missing entry means the
// thread itself is gone, not merely idle.
bool threadExists(pid_t tid) { return std::filesystem::exists("/proc/self/task/" + std::to_string(tid)); }

TEST(WorkerTest, SecondStartWhileTheThreadRunsIsDropped) {
    auto worker = makeWorker();
    auto release = DispatchSemaphore::create(0);
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    worker->start([&] {
        ++first;
        // The first block cannot end before the signal, so the second start() always meets
        // unfinished work; the time limit keeps a lost signal from blocking the thread forever.
        release->wait(10s);
    });
    worker->start([&] { ++second; });
    release->signal();
    ASSERT_TRUE(testbed::waitFor([&] { return worker->runs.load() == 1; }));
    worker->stop();
    ASSERT_TRUE(testbed::waitFor([&] { return !worker->isExecuting(); }));

    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(WorkerTest, StopEndsTheThreadAndALaterStartMakesANewOne) {
    auto worker = makeWorker();
    std::atomic<pid_t> firstThread{0};
    worker->start([&] { firstThread = gettid(); });
    ASSERT_TRUE(testbed::waitFor([&] { return worker->runs.load() == 1; }));
    // The block has already returned here, so this shows that the thread stays up between blocks.
    EXPECT_TRUE(worker->isExecuting());

    worker->stop();
    ASSERT_TRUE(testbed::waitFor([&] { return !threadExists(firstThread) && !worker->isExecuting(); }));

    std::atomic<pid_t> secondThread{0};
    worker->start([&] { secondThread = gettid(); });
    ASSERT_TRUE(testbed::waitFor([&] { return worker->runs.load() == 2; }));
    EXPECT_NE(secondThread, firstThread);
    worker->stop();
}

TEST(WorkerTest, DroppingTheWorkerEndsItsThread) {
    auto worker = makeWorker();
    std::atomic<pid_t> thread{0};
    worker->start([&] { thread = gettid(); });
    ASSERT_TRUE(testbed::waitFor([&] { return worker->runs.load() == 1; }));
    // Drops the test's only reference without calling stop(), so the thread's end has to follow
    // from giving up the worker.
    worker.reset();
    EXPECT_TRUE(testbed::waitFor([&] { return !threadExists(thread); }));
}

TEST(WorkerTest, StartWithoutABlockPrintsDoingWorkOnce) {
    auto worker = makeWorker();
    testing::internal::CaptureStdout();
    worker->start();
    // Kept in a variable because a failed ASSERT_TRUE returns at once, which would leave standard
    // output captured.
    const bool ran = testbed::waitFor([&] { return worker->runs.load() == 1; });
    const auto output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ran);
    EXPECT_EQ(output, "Doing Work\n");
    worker->stop();
}

TEST(WorkerTest, ThreadIsNamedAfterTheTypeAndAUUIDCutToFifteenBytes) {
    auto worker = makeWorker();
    std::mutex mutex;
    std::string systemName;
    worker->start([&] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(mutex);
        systemName = name;
    });
    ASSERT_TRUE(testbed::waitFor([&] { return worker->runs.load() == 1; }));
    worker->stop();

    const auto fullName = worker->threadName();
    ASSERT_TRUE(fullName.has_value());
    // The pattern asks for upper-case digits, a third group starting with 4 and a fourth starting
    // with 8, 9, A or B: the form of a random (version 4) UUID.
    EXPECT_TRUE(std::regex_match(
        *fullName,
        std::regex(
            "CountingWorkerThread-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << *fullName;
    std::lock_guard lock(mutex);
    // Linux keeps 16 bytes for a thread name, the closing null included. "CountingWorkerThread"
    // alone has 20 characters, so the system shows "CountingWorkerT" and nothing of the UUID.
    EXPECT_EQ(systemName, fullName->substr(0, 15));
}

// An idle worker waits for work instead of polling its loop.
TEST(WorkerTest, IdleThreadUsesAlmostNoProcessorTime) {
    auto worker = makeWorker();
    std::atomic<pthread_t> thread{};
    worker->start([&] { thread = pthread_self(); });
    ASSERT_TRUE(testbed::waitFor([&] { return worker->runs.load() == 1; }));
    clockid_t clock;
    // The clock counts the processor time of that one thread and needs it alive, so stop() comes
    // after the second reading.
    ASSERT_EQ(pthread_getcpuclockid(thread.load(), &clock), 0);
    auto cpuTime = [&] {
        timespec now{};
        clock_gettime(clock, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };

    const auto before = cpuTime();
    std::this_thread::sleep_for(500ms);  // the interval measured, not a wait for an event
    const auto used = cpuTime() - before;

    EXPECT_LT(used, 20ms);
    worker->stop();
}

}  // namespace
