#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/reports/CrashRecords.h"
#include "testbed/ChildProcess.h"
#include "testbed/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

// The sanitizer's own handlers stay out of the way, as they would in a release build.
int runCrashingChild(const fs::path& folder, const std::string& mode) {
    auto child =
        testbed::ChildProcess::spawn({.arguments = {TAVRIN_CRASHING_CHILD, folder.string(), mode},
                                      .environment = testbed::environmentWith(
                                          {"ASAN_OPTIONS=handle_segv=0:handle_abort=0:detect_leaks=0"})});
    EXPECT_TRUE(child.has_value()) << child.error();
    return child ? child->wait() : -1;
}

void writeRecord(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

struct CrashCase {
    const char* mode;
    int signal;
    const char* signalLine;
};

TEST(CrashHandlerTest, FatalSignalLeavesAPrivateRecordAndEndsTheProcessByTheSignal) {
    for (const CrashCase& item : {CrashCase{"segv", SIGSEGV, "signal: 11 SIGSEGV\n"},
                                  CrashCase{"abort", SIGABRT, "signal: 6 SIGABRT\n"}}) {
        SCOPED_TRACE(item.mode);
        testbed::TempDir root;
        const fs::path folder = root.path() / "crashes";
        EXPECT_EQ(runCrashingChild(folder, item.mode), 128 + item.signal);

        const auto files = filesIn(folder);
        ASSERT_EQ(files.size(), 1u);
        struct stat status {};
        ASSERT_EQ(::stat(files[0].c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);

        const auto records = platform::pendingCrashRecords(folder);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(records[0].text.starts_with("process: ")) << records[0].text;
        EXPECT_NE(records[0].text.find(item.signalLine), std::string::npos) << records[0].text;
        EXPECT_NE(records[0].text.find("\ntime: "), std::string::npos);
        // At least one frame follows the backtrace line.
        const auto frames = records[0].text.find("backtrace:\n");
        ASSERT_NE(frames, std::string::npos);
        EXPECT_GT(records[0].text.size(), frames + 11);
    }
}

TEST(CrashHandlerTest, CleanExitLeavesNoRecord) {
    testbed::TempDir root;
    const fs::path folder = root.path() / "crashes";
    EXPECT_EQ(runCrashingChild(folder, "clean"), 0);
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_TRUE(filesIn(folder).empty());
}

TEST(CrashRecordsTest, KeepsTheTenNewestAndSkipsRunningAndEmptyRecords) {
    testbed::TempDir root;
    const fs::path folder = root.path();
    for (int i = 0; i < 12; ++i) {
        writeRecord(folder / ("0000000001" + std::to_string(10 + i) + "-1.crash"),
                    "signal " + std::to_string(i));
    }
    writeRecord(folder / "000000000200-2.crash", "");
    writeRecord(folder / "000000000300-3.crash", "still running");
    writeRecord(folder / "notes.txt", "not a record");
    const int running = ::open((folder / "000000000300-3.crash").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    const auto records = platform::pendingCrashRecords(folder);
    ::close(running);

    ASSERT_EQ(records.size(), platform::kMaxKeptCrashRecords);
    EXPECT_EQ(records.front().text, "signal 2");
    EXPECT_EQ(records.back().text, "signal 11");
    EXPECT_FALSE(fs::exists(folder / "000000000110-1.crash"));
    EXPECT_FALSE(fs::exists(folder / "000000000111-1.crash"));
    EXPECT_FALSE(fs::exists(folder / "000000000200-2.crash"));
    EXPECT_TRUE(fs::exists(folder / "000000000300-3.crash"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

}  // namespace
