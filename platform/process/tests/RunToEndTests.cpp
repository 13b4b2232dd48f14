/*
 * Runs real system programs through platform::runToEnd and checks what comes back: the exit
 * status, the output split into lines, the timeout flag, and the error when the program does not
 * exist.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/process/RunToEnd.h"

namespace {

TEST(RunToEnd, GivesStatusAndLinesOfBothStreams) {
    const auto result = platform::runToEnd(
        {.path = "/bin/sh", .arguments = {"-c", "echo out; echo err >&2; exit 3"}}, std::chrono::seconds(10));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 3);
    EXPECT_FALSE(result->timedOut);
    EXPECT_EQ(result->outputLines, std::vector<std::string>{"out"});
    EXPECT_EQ(result->errorLines, std::vector<std::string>{"err"});
}

TEST(RunToEnd, KillsAChildThatRunsPastItsBound) {
    // A 30-second sleep against a bound of 100 ms: the call still yields a result, marked as timed
    // out, rather than an error.
    const auto result = platform::runToEnd({.path = "/bin/sleep", .arguments = {"30"}}, std::chrono::milliseconds(100));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->timedOut);
    EXPECT_FALSE(result->succeeded());
}

TEST(RunToEnd, InputGoesToStandardInput) {
    const auto result = platform::runToEnd({.path = "/bin/cat", .standardInput = "secret\n"}, std::chrono::seconds(10));
    ASSERT_TRUE(result.has_value());
    // The newline ends the line and is not part of it.
    EXPECT_EQ(result->outputLines, std::vector<std::string>{"secret"});
}

TEST(RunToEnd, MissingProgramIsAnError) {
    EXPECT_FALSE(platform::runToEnd({.path = "/nonexistent/tool"}, std::chrono::seconds(1)).has_value());
}

}  // namespace
