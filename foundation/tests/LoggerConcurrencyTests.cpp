/*
 * Checks that lines logged from eight threads at once reach the file whole and, within a thread,
 * in the order they were logged. The threads write numbered lines through a Loggable type; once
 * they are joined, the log is read back and each line is matched against the number expected next
 * from its thread.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"
#include "bedrune/Loggable.h"
#include "bedrune/Logger.h"

namespace bedrune {
namespace {

class Writer : public Loggable<Writer> {
public:
    static constexpr std::string_view kTypeName = "Writer";
};

TEST(LoggerConcurrencyTest, LinesOfManyThreadsStayWholeAndInOrder) {
    constexpr int kThreads = 8;
    constexpr int kLines = 1000;
    testing::LogScope scope;
    Logger::makeLogging(true);

    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([thread] {
            for (int line = 0; line < kLines; ++line) {
                Writer::log("thread " + std::to_string(thread) + " line " + std::to_string(line));
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::istringstream log(scope.log().value_or(""));
    std::vector<int> next(kThreads, 0);
    std::string line;
    int count = 0;
    while (std::getline(log, line)) {
        int thread = -1;
        int number = -1;
        char tail = 0;
        // The trailing %c would raise the result to 3 if anything followed the second number, so 2
        // means one whole message and nothing more.
        ASSERT_EQ(std::sscanf(line.c_str(), "[T Tavrin] [Writer]: thread %d line %d%c", &thread, &number, &tail), 2)
            << line;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        EXPECT_EQ(number, next[thread]) << line;
        next[thread] = number + 1;
        ++count;
    }
    // Lines lost at the end of a thread leave no gap in the numbers; the total shows them.
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace bedrune
