#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "testbed/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

// A program that runs until it is ended; its output goes nowhere, so that no pipe of the test
// (a death test's) waits for it.
std::expected<testbed::ChildProcess, std::string> startSleeper() {
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto sleeper = testbed::ChildProcess::spawn({.arguments = {"sleep", "600"},
                                                 .environment = testbed::environmentWith({}),
                                                 .standardOutput = nowhere,
                                                 .standardError = nowhere});
    ::close(nowhere);
    return sleeper;
}

// How an adopted process ended: its signal once it ended within the bound and was reaped;
// otherwise it is killed, reaped, and the answer is empty.
std::optional<int> endingSignalOfAdopted(pid_t pid, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The test process takes in the orphans of its children for the scope, so that a test can find
// and reap what a dead child left.
class AdoptingOrphans {
public:
    AdoptingOrphans() {
        ::prctl(PR_GET_CHILD_SUBREAPER, &before_);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~AdoptingOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, before_); }

private:
    int before_ = 0;
};

// A test binary that aborts (as under a sanitizer's report) takes its programs with it: the
// program it started gets SIGTERM rather than running on under init.
TEST(ChildProcessTest, AProgramOfATestThatAbortsEndsWithIt) {
    const AdoptingOrphans adopting;
    pid_t left = 0;
    EXPECT_DEATH(
        {
            // The death test's status pipe stays out of the program, or the test would wait for it.
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            auto sleeper = startSleeper();
            if (!sleeper) std::fprintf(stderr, "no child: %s\n", sleeper.error().c_str());
            std::fprintf(stderr, "child %d\n", sleeper ? sleeper->pid() : 0);
            std::abort();
        },
        ::testing::Truly([&left](const std::string& output) {
            std::sscanf(output.c_str() + output.find("child "), "child %d", &left);
            return left > 0;
        }));
    ASSERT_GT(left, 0);
    const auto signal = endingSignalOfAdopted(left, 10s);
    ASSERT_TRUE(signal.has_value()) << "the program ran on after its test aborted";
    EXPECT_EQ(*signal, SIGTERM);
}

// The signal follows the process, not the thread that asked for the child: a test's threads
// (a queue's, a namespace's) end long before the programs they started.
TEST(ChildProcessTest, AProgramOutlivesTheThreadThatStartedIt) {
    std::optional<testbed::ChildProcess> sleeper;
    std::thread([&sleeper] {
        auto started = startSleeper();
        if (started) sleeper.emplace(std::move(*started));
    }).join();
    ASSERT_TRUE(sleeper.has_value());
    std::this_thread::sleep_for(200ms);  // a signal sent at the thread's end arrives well within this
    EXPECT_FALSE(sleeper->hasExited());
    EXPECT_TRUE(sleeper->stop());
}

TEST(ChildProcessTest, WaitGivesTheExitCodeOrTheSignal) {
    auto exited = testbed::ChildProcess::spawn({.arguments = {"sh", "-c", "exit 3"}, .environment = {}});
    ASSERT_TRUE(exited.has_value()) << exited.error();
    EXPECT_EQ(exited->wait(), 3);
    EXPECT_EQ(exited->wait(), 3);
    auto killed =
        testbed::ChildProcess::spawn({.arguments = {"sh", "-c", "kill -KILL $$"}, .environment = {}});
    ASSERT_TRUE(killed.has_value()) << killed.error();
    EXPECT_EQ(killed->wait(), 128 + SIGKILL);
}

TEST(ChildProcessTest, AProgramNotOnThePathIsNamed) {
    const auto missing =
        testbed::ChildProcess::spawn({.arguments = {"tavrin-no-such-program"}, .environment = {}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "tavrin-no-such-program was not found on PATH: install it to run this test");
    const auto unrunnable = testbed::ChildProcess::spawn({.arguments = {"/etc/hostname"}, .environment = {}});
    ASSERT_FALSE(unrunnable.has_value());
    EXPECT_THAT(unrunnable.error(), ::testing::HasSubstr("/etc/hostname could not be started: "));
}

}  // namespace
