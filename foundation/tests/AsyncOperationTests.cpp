/*
 * Replays the life of an AsyncOperation step by step and checks its end state and the change
 * notices it sends. Each table row lists steps that one test body carries out on a new operation,
 * while an observer turns each notice into text, so the expected order can be compared as a list
 * of strings. Two more tests work outside the table. One lets start() and run() race on two
 * threads, the other puts two operations on a queue of width one and finishes each from another
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bedrune/AsyncOperation.h"
#include "bedrune/ThreadFunctions.h"
#include "platform/dispatch/OperationQueue.h"

namespace {

using bedrune::AsyncOperation;
using platform::Operation;

// run and runAgain both call run(), but with closures that raise different counters, so a row can
// show which of them did its work.
enum class Step { start, run, runAgain, cancel, finish };

struct AsyncCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from row to row.
    const char* name;
    bool withBlock;
    std::vector<Step> steps;
    int blockCalls;
    int workRuns;  // of the first run()
    bool executing;
    bool finished;
    // The complete list of notices in order; one too many fails the row just as a missing one
    // does.
    std::vector<std::string> changes;
};

// GoogleTest finds this by argument lookup and prints the row's name in place of a dump of the
// struct.
void PrintTo(const AsyncCase& value, std::ostream* out) { *out << value.name; }

// A "will" entry has only the key; a "did" entry adds the value read back at that moment.
const std::vector<std::string> kStarted = {"will isExecuting", "did isExecuting=1"};
// Executing ends before finished begins, so an observer is never told that the operation is
// finished while it still counts as executing.
const std::vector<std::string> kFinishing = {"will isExecuting", "did isExecuting=0", "will isFinished",
                                             "did isFinished=1"};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class AsyncOperationTest : public testing::TestWithParam<AsyncCase> {};

TEST_P(AsyncOperationTest, FollowsItsStates) {
    const auto& param = GetParam();
    int blockCalls = 0;
    int workRuns = 0;
    int laterWorkRuns = 0;
    // Declared outside the block so that it outlives the block's call: Step::finish uses it later,
    // as real asynchronous work would.
    AsyncOperation::Finish finish;
    AsyncOperation::AsyncCompletionBlock block;
    if (param.withBlock) {
        block = [&](AsyncOperation::Finish done) {
            ++blockCalls;
            finish = std::move(done);
        };
    }
    auto operation = AsyncOperation::create(block);
    std::vector<std::string> changes;
    // The observer calls the getters from inside the notice. This needs an operation that has
    // already changed its state when it sends didChange and that can answer its getters while it
    // notifies.
    operation->addStateObserver([&](Operation& changed, std::string_view key, Operation::ChangePhase phase) {
        std::string entry = phase == Operation::ChangePhase::willChange ? "will " : "did ";
        entry += key;
        if (phase == Operation::ChangePhase::didChange) {
            // Any key other than isExecuting takes its value from isFinished().
            const bool value = key == Operation::kIsExecuting ? changed.isExecuting() : changed.isFinished();
            entry += value ? "=1" : "=0";
        }
        changes.push_back(entry);
    });

    for (const auto step : param.steps) {
        switch (step) {
            case Step::start:
                operation->start();
                break;
            case Step::run:
                operation->run([&] { ++workRuns; });
                break;
            case Step::runAgain:
                operation->run([&] { ++laterWorkRuns; });
                break;
            case Step::cancel:
                operation->cancel();
                break;
            case Step::finish:
                // ASSERT leaves the test body, so a row that finishes before the block has run
                // fails here and does not call an empty closure.
                ASSERT_TRUE(finish) << "the block never got its finish closure";
                finish();
                break;
        }
    }

    EXPECT_EQ(blockCalls, param.blockCalls);
    EXPECT_EQ(workRuns, param.workRuns);
    // No row expects the second closure to run, so this is a constant and not a column of the
    // table.
    EXPECT_EQ(laterWorkRuns, 0);
    EXPECT_EQ(operation->isExecuting(), param.executing);
    EXPECT_EQ(operation->isFinished(), param.finished);
    EXPECT_TRUE(operation->isAsynchronous());
    EXPECT_EQ(changes, param.changes);
}

// In SecondRunIsIgnored the first run() comes before start() and is kept, the next is dropped,
// start() does the kept work and finishes, and the last run() comes too late: workRuns is 1,
// laterWorkRuns 0. A row cancelled before start expects kFinishing without kStarted, so
// isExecuting is announced as 0 though it never was 1. Finishing twice sends the four finishing
// notices twice while the state stays the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, AsyncOperationTest,
    testing::Values(
        AsyncCase{
            "WithABlockExecutesUntilTheBlockFinishes", true, {Step::start}, 1, 0, true, false, kStarted},
        AsyncCase{"FinishingTwiceAnnouncesAgainAndStaysFinished",
                  true,
                  {Step::start, Step::finish, Step::finish},
                  1,
                  0,
                  false,
                  true,
                  concat({kStarted, kFinishing, kFinishing})},
        AsyncCase{"StartAfterFinishingDoesNothing",
                  true,
                  {Step::start, Step::finish, Step::start},
                  1,
                  0,
                  false,
                  true,
                  concat({kStarted, kFinishing})},
        AsyncCase{"WithoutABlockStaysExecuting", false, {Step::start}, 0, 0, true, false, kStarted},
        AsyncCase{"WithoutABlockRunDoesTheWorkAtOnce",
                  false,
                  {Step::start, Step::run},
                  0,
                  1,
                  false,
                  true,
                  concat({kStarted, kFinishing})},
        AsyncCase{"RunBeforeStartIsDoneByStart",
                  false,
                  {Step::run, Step::start},
                  0,
                  1,
                  false,
                  true,
                  concat({kStarted, kFinishing})},
        AsyncCase{"SecondRunIsIgnored",
                  false,
                  {Step::run, Step::runAgain, Step::start, Step::runAgain},
                  0,
                  1,
                  false,
                  true,
                  concat({kStarted, kFinishing})},
        AsyncCase{
            "RunWhenABlockIsStoredIsIgnored", true, {Step::run, Step::start}, 1, 0, true, false, kStarted},
        AsyncCase{"CancelledBeforeStartFinishesWithoutTheBlock",
                  true,
                  {Step::cancel, Step::start},
                  0,
                  0,
                  false,
                  true,
                  kFinishing},
        AsyncCase{"CancelledWhileExecutingWithoutWorkFinishesOnRun",
                  false,
                  {Step::start, Step::cancel, Step::run},
                  0,
                  0,
                  false,
                  true,
                  concat({kStarted, kFinishing})},
        AsyncCase{"CancelledRunBeforeStartIsFinishedByStart",
                  false,
                  {Step::cancel, Step::run, Step::start},
                  0,
                  0,
                  false,
                  true,
                  kFinishing}),
    [](const testing::TestParamInfo<AsyncCase>& info) { return std::string(info.param.name); });

// start() and run() racing on two threads: the work runs exactly once either way.
TEST(AsyncOperationConcurrencyTest, StartAndRunRacingRunTheWorkOnce) {
    for (int round = 0; round < 200; ++round) {
        auto operation = AsyncOperation::create(nullptr);
        // Atomic because either thread may do the work: the starter if run() came first, this one
        // if start() did.
        std::atomic<int> runs{0};
        std::thread starter([&] { operation->start(); });
        operation->run([&] { ++runs; });
        // Both calls have returned after the join, so the checks below don't depend on who won.
        starter.join();
        ASSERT_EQ(runs, 1) << "round " << round;
        ASSERT_TRUE(operation->isFinished());
    }
}

// The queue keeps an operation's place until its work, handed to another thread, finishes.
TEST(AsyncOperationQueueTest, QueueWaitsForWorkThatFinishesElsewhere) {
    auto queue = platform::OperationQueue::create();
    // With a width of one, "second" can start only after "first" has given up its place, which
    // makes the order of events predictable.
    queue->setMaxConcurrentOperationCount(1);
    // The blocks and the background closures add events from different threads.
    std::mutex mutex;
    std::vector<std::string> events;
    auto note = [&](std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    };
    for (const auto* name : {"first", "second"}) {
        queue->addOperation(
            AsyncOperation::create([&, name = std::string(name)](AsyncOperation::Finish finish) {
                note(name + " started");
                // The name and the finish closure are copied because the block may return before
                // this runs. The finish call comes last: noted after it, "first finished" could
                // land behind "second started", and the wait below could end while this closure
                // still uses the test's locals.
                bedrune::inBackground([&, name, finish] {
                    note(name + " finished");
                    finish();
                });
            }));
    }
    queue->waitUntilAllOperationsAreFinished();
    std::lock_guard lock(mutex);
    EXPECT_EQ(events, (std::vector<std::string>{"first started", "first finished", "second started",
                                                "second finished"}));
}

}  // namespace
