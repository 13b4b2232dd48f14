/*
 * Runs real system programs through ChildProcess and checks what its handlers hear: output lines,
 * the termination status and the thread or queue they arrive on. Some tests drive a private
 * io_context through runHere or a thread of their own. The others pass no context, so their
 * handlers run elsewhere and report back through a promise or a Recorder. Objects captured by
 * reference must outlive the last handler call, which is why the tests wait for the termination
 * before they read results.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/process/ChildProcess.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"
#include "testbed/WaitFor.h"

namespace {

using platform::ChildProcess;
using platform::ProcessLaunch;
using testing::ElementsAre;

// A limit for waiting, not an expected duration: a notification that never comes fails the test
// instead of hanging the run.
constexpr auto kBound = std::chrono::seconds(20);

// The status stays empty if the termination handler never ran, which sets that case apart from an
// exit with 0. Output lines and the termination each add a thread id, while error lines add none.
struct Outcome {
    std::vector<std::string> output;
    std::vector<std::string> errors;
    std::optional<int> status;
    std::vector<std::thread::id> threads;
};

// Runs the child on a private context on this thread, to its end.
Outcome runHere(const ProcessLaunch& launch) {
    asio::io_context context;
    Outcome outcome;
    auto child = ChildProcess::spawn(context, launch,
                                     {[&](const std::string& line) {
                                          outcome.output.push_back(line);
                                          outcome.threads.push_back(std::this_thread::get_id());
                                      },
                                      [&](const std::string& line) { outcome.errors.push_back(line); },
                                      [&](int status) {
                                          outcome.status = status;
                                          outcome.threads.push_back(std::this_thread::get_id());
                                      }});
    // This is an EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(child.has_value()) << child.error().description();
    // Returns as soon as the context has no work left, or after kBound. The handlers run inside
    // this call, so the outcome they capture by reference needs no lock.
    context.run_for(kBound);
    return outcome;
}

// printf turns the escaped \n into a newline and writes none after "two", so the last line must be
// delivered although it is unterminated. Three thread ids are expected, two for the lines and one
// for the end.
TEST(ChildProcessTest, RunsOnThePrivateContextUntilTheEnd) {
    Outcome outcome = runHere({"/usr/bin/printf", {"one\\ntwo"}});
    EXPECT_THAT(outcome.output, ElementsAre("one", "two"));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_THAT(outcome.threads, testing::Each(std::this_thread::get_id()));
}

// env prints its whole environment, so a variable leaking in from the test process would show up
// as an extra line.
TEST(ChildProcessTest, GetsOnlyTheGivenEnvironment) {
    Outcome outcome = runHere({"/usr/bin/env", {}, std::vector<std::string>{"A=1", "B=two words"}});
    EXPECT_THAT(outcome.output, ElementsAre("A=1", "B=two words"));
}

// cat ends only when its input does. The second run therefore also shows that a child without
// given input meets the end of file at once and does not wait on the test's own standard input.
TEST(ChildProcessTest, ReadsTheGivenInputOrNothing) {
    EXPECT_THAT(runHere({"/usr/bin/cat", {}, std::nullopt, "secret one\nsecret two"}).output,
                ElementsAre("secret one", "secret two"));
    Outcome withoutInput = runHere({"/usr/bin/cat", {}});
    EXPECT_TRUE(withoutInput.output.empty());
    EXPECT_EQ(withoutInput.status, 0);
}

// The blocked mask belongs to the thread and the ignored action to the whole process, and a child
// would normally inherit both. One signal is set up each way, and the child then prints its own
// state from /proc.
TEST(ChildProcessTest, StartsWithNoBlockedOrIgnoredSignals) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t previousMask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    ASSERT_EQ(sigaction(SIGUSR2, &ignore, &previousAction), 0);

    Outcome outcome = runHere({"/usr/bin/grep", {"-E", "^Sig(Blk|Ign):", "/proc/self/status"}});

    // Both settings are restored before the first ASSERT below, because a failing one returns and
    // would leave them to later tests.
    sigaction(SIGUSR2, &previousAction, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ASSERT_EQ(outcome.output.size(), 2u);
    EXPECT_EQ(outcome.output[0], "SigBlk:\t0000000000000000");
    // glibc's posix_spawn leaves its two internal signals (32 and 33) ignored in the child;
    // every glibc program installs its own handlers for them at start.
    std::uint64_t ignored =
        std::stoull(outcome.output[1].substr(outcome.output[1].find('\t') + 1), nullptr, 16);
    // Signal n is bit n - 1 of the mask, so signals 32 and 33 are bits 31 and 32. They are cleared
    // before the comparison, and any other ignored signal, such as SIGUSR2, leaves a bit set.
    EXPECT_EQ(ignored & ~((1ull << 31) | (1ull << 32)), 0u) << outcome.output[1];
}

// The numbers with their newlines come to 1,288,895 bytes, far more than the 65,536 a Linux pipe
// holds by default, so the output has to be drained while seq is still running.
TEST(ChildProcessTest, DeliversLongOutputWholeBeforeTheTermination) {
    std::promise<void> done;
    std::size_t count = 0;
    std::string last;
    std::size_t countAtTermination = 0;
    auto child = ChildProcess::spawn({"/usr/bin/seq", {"1", "200000"}}, {[&](const std::string& line) {
                                                                             ++count;
                                                                             last = line;
                                                                         },
                                                                         nullptr,
                                                                         [&](int) {
                                                                             // The count is copied at the termination, so lines
                                                                             // delivered after it would leave the copy short. The
                                                                             // promise then makes these plain variables visible
                                                                             // to the waiting test thread.
                                                                             countAtTermination = count;
                                                                             done.set_value();
                                                                         }});
    ASSERT_TRUE(child.has_value());
    ASSERT_EQ(done.get_future().wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(countAtTermination, 200000u);
    EXPECT_EQ(last, "200000");
}

// Orphans of this process come back to it while the scope lasts, so that a test can reap the
// grandchildren it started.
class ScopedSubreaper {
public:
    ScopedSubreaper() { EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    ~ScopedSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// The shell starts `yes` in the background and ends when the second file appears, but `yes` keeps
// the output pipe open and full. The end of the shell must be reported even though the pipe never
// reaches its end. In the script "sh" is $0, the pid file $1, the end file $2 and the long text
// $3.
TEST(ChildProcessTest, TheEndIsReportedWhileAGrandchildKeepsWritingIntoThePipes) {
    ScopedSubreaper subreaper;
    testbed::TempDir folder;
    const auto pidFile = folder.path() / "writer.pid";
    const auto endNow = folder.path() / "end";
    // Watched on a thread of the test's own, so that an endless drain holds only that thread
    // until the writer is killed. Each line takes its handler a moment, as a busy handler's may:
    // the writer's long lines come faster than they are read, and the pipe stays full.
    asio::io_context context;
    // The guard keeps run() from returning while no child is being watched, so the same thread can
    // serve the second child further down.
    auto keepRunning = asio::make_work_guard(context);
    std::thread watcher([&] { context.run(); });
    std::atomic<std::size_t> lines{0};
    testbed::Recorder<int> ended;
    // The shell ends once the writer's lines are coming in.
    auto child = ChildProcess::spawn(
        context,
        {"/bin/sh",
         {"-c", "yes \"$3\" & echo $! > \"$1\"; while [ ! -e \"$2\" ]; do sleep 0.01; done", "sh",
          pidFile.string(), endNow.string(), std::string(4000, 'y')}},
        {[&](const std::string&) {
             ++lines;
             std::this_thread::sleep_for(std::chrono::milliseconds(1));
         },
         nullptr, [&](int status) { ended.record(status); }});
    ASSERT_TRUE(child.has_value());
    // Two lines prove that the writer is running and being read before the shell is told to end.
    EXPECT_TRUE(testbed::waitFor([&] { return lines.load() >= 2; }));
    std::ofstream(endNow).close();

    // The result is kept and checked later, because the writer has to be killed whether or not the
    // report came.
    const bool reported = ended.waitForCount(1, std::chrono::seconds(10));
    // The shell wrote the writer's pid before it ended; the writer is this process's own child now.
    pid_t writer = 0;
    std::ifstream(pidFile) >> writer;
    EXPECT_GT(writer, 0);
    if (writer > 0) {
        ::kill(writer, SIGKILL);
        // Waiting for a grandchild works only because the subreaper scope made this process its
        // new parent.
        EXPECT_EQ(::waitpid(writer, nullptr, 0), writer);
    }
    EXPECT_TRUE(reported);
    // If the report did not come in time, this waits for it again now that the writer is gone. The
    // recorded values then show that the end came exactly once, with status 0.
    EXPECT_TRUE(ended.waitForCount(1, kBound));
    EXPECT_EQ(ended.values(), std::vector<int>{0});

    // The next child is watched as before.
    testbed::Recorder<std::string> heard;
    auto next = ChildProcess::spawn(context, {"/usr/bin/echo", {"next"}},
                                    {[&](const std::string& line) { heard.record(line); }, nullptr,
                                     [&](int status) { heard.record("end " + std::to_string(status)); }});
    EXPECT_TRUE(next.has_value());
    EXPECT_TRUE(heard.waitForCount(2, kBound));
    EXPECT_THAT(heard.values(), ElementsAre("next", "end 0"));
    // The work guard still holds the context, so stop() is what lets run() return. The thread must
    // be joined before the context and the captured recorders are destroyed.
    context.stop();
    watcher.join();
}

// The sleep of 30 seconds is longer than kBound, so only the signal can end it in time. A child
// killed by a signal reports the signal's number as its status, and once that is reported further
// signals are refused.
TEST(ChildProcessTest, SignalsOnlyWhileUnreaped) {
    std::promise<int> ended;
    auto child = ChildProcess::spawn({"/usr/bin/sleep", {"30"}},
                                     {nullptr, nullptr, [&](int status) { ended.set_value(status); }});
    ASSERT_TRUE(child.has_value());
    EXPECT_TRUE(child->isRunning());
    EXPECT_TRUE(child->signal(SIGTERM));
    auto status = ended.get_future();
    ASSERT_EQ(status.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(status.get(), SIGTERM);
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->terminationStatus(), SIGTERM);
    EXPECT_FALSE(child->signal(SIGTERM));
}

// The handle is destroyed at the end of the inner block, while the line list and the promise live
// outside it because the handlers may still use them.
TEST(ChildProcessTest, ReportsAfterTheHandleIsDropped) {
    std::promise<int> ended;
    std::vector<std::string> lines;
    {
        auto child = ChildProcess::spawn({"/usr/bin/echo", {"still here"}},
                                         {[&](const std::string& line) { lines.push_back(line); }, nullptr,
                                          [&](int status) { ended.set_value(status); }});
        ASSERT_TRUE(child.has_value());
    }
    auto status = ended.get_future();
    ASSERT_EQ(status.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(status.get(), 0);
    EXPECT_THAT(lines, ElementsAre("still here"));
}

// The first child's handler waits until the second child's end is recorded. If one blocked handler
// held up the others, the wait would time out and record false.
TEST(ChildProcessTest, AHandlerThatBlocksHoldsUpNoOtherChild) {
    testbed::Recorder<int> secondEnded;
    testbed::Recorder<bool> firstSawTheSecondEnd;
    auto first = ChildProcess::spawn(
        {"/usr/bin/true"},
        {nullptr, nullptr, [&](int) { firstSawTheSecondEnd.record(secondEnded.waitForCount(1, kBound)); }});
    ASSERT_TRUE(first.has_value());
    auto second = ChildProcess::spawn({"/usr/bin/true"},
                                      {nullptr, nullptr, [&](int status) { secondEnded.record(status); }});
    ASSERT_TRUE(second.has_value());

    // The handler itself may use up one kBound before it records, so twice that lets a failure
    // arrive as the value false and not as a timeout here.
    ASSERT_TRUE(firstSawTheSecondEnd.waitForCount(1, 2 * kBound));
    EXPECT_EQ(firstSawTheSecondEnd.values(), std::vector<bool>{true});
}

TEST(ChildProcessTest, LinesAndTheEndComeInOrderOnTheGivenQueue) {
    auto queue = platform::DispatchQueue::serial("test.child");
    testbed::Recorder<std::string> heard;
    // A call off the queue changes the recorded text, so the one comparison at the end checks both
    // the order and the place.
    auto note = [&](std::string what) { heard.record(what + (queue->isCurrent() ? "" : " elsewhere")); };
    auto child = ChildProcess::spawn({"/usr/bin/printf", {"one\\ntwo"}},
                                     {[&](const std::string& line) { note("out " + line); }, nullptr,
                                      [&](int status) { note("end " + std::to_string(status)); }},
                                     queue);
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(heard.waitForCount(3, kBound));
    EXPECT_THAT(heard.values(), ElementsAre("out one", "out two", "end 0"));
}

// Gives an empty string when the link cannot be read, since the overload with an error code does
// not throw.
std::string linkTarget(const std::string& path) {
    std::error_code error;
    return std::filesystem::read_symlink(path, error).string();
}

TEST(ChildProcessTest, ADetachedChildLeadsASessionOfItsOwnAndWritesToOurOutput) {
    ProcessLaunch launch{"/usr/bin/sleep", {"30"}};
    launch.detached = true;
    std::promise<int> ended;
    auto child =
        ChildProcess::spawn(launch, {nullptr, nullptr, [&](int status) { ended.set_value(status); }});
    ASSERT_TRUE(child.has_value()) << child.error().description();
    const std::string own = "/proc/" + std::to_string(child->pid()) + "/fd/";

    // A session's id is the pid of the process that created it, so equality means the child leads
    // its own session.
    EXPECT_EQ(::getsid(child->pid()), child->pid());
    EXPECT_EQ(linkTarget(own + "0"), "/dev/null");
    EXPECT_EQ(linkTarget(own + "1"), linkTarget("/proc/self/fd/1"));
    EXPECT_EQ(linkTarget(own + "2"), linkTarget("/proc/self/fd/2"));
    // `sleep` opens its locale files for a moment while it starts: an inherited descriptor would
    // stay, one of its own goes.
    const auto descriptors = [&] {
        // An unreadable directory gives an empty set, which differs from the three expected names,
        // so waitFor simply tries again.
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(own, error)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    };
    const std::set<std::string> standardOnly{"0", "1", "2"};
    EXPECT_TRUE(testbed::waitFor([&] { return descriptors() == standardOnly; }, kBound))
        << testing::PrintToString(descriptors());

    // Still ours: watched, signalled and reaped like any child.
    EXPECT_TRUE(child->signal(SIGTERM));
    auto status = ended.get_future();
    ASSERT_EQ(status.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(status.get(), SIGTERM);
}

TEST(ChildProcessTest, RefusesWhatCannotBeStarted) {
    testbed::TempDir folder;
    auto notExecutable = folder.path() / "plain";
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    ::chmod(notExecutable.c_str(), 0644);
    // The cases are a relative path, a missing file and a file without execute permission. That
    // last one is refused even to root, so the test does not depend on who runs it.
    const struct {
        std::string path;
        int errorNumber;
    } cases[] = {{"usr/bin/echo", EINVAL}, {"/no/such/program", ENOENT}, {notExecutable, EACCES}};
    for (const auto& refused : cases) {
        // A refused start is told through the return value alone, so the termination handler must
        // stay silent.
        bool called = false;
        auto child = ChildProcess::spawn({refused.path, {}}, {nullptr, nullptr, [&](int) { called = true; }});
        ASSERT_FALSE(child.has_value()) << refused.path;
        EXPECT_EQ(child.error().code(), refused.errorNumber) << refused.path;
        EXPECT_FALSE(called);
    }
}

}  // namespace
