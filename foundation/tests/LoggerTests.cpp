/*
 * Tests the logger through the file it leaves on disk: the form of a line, its time in UTC, the
 * size limit, the stored on/off flag, file permissions, odd things standing at the log's path, and
 * the line written on a fatal stop. Most tests open a LogScope, which resets the logger and gives
 * it a private home, then switch logging on, log, and compare the file with its times replaced.
 * The logger's state is shared by the whole process, so the scope has to come before the first
 * logger call of a test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LogTestSupport.h"
#include "bedrune/Loggable.h"
#include "bedrune/Logger.h"
#include "bedrune/Logging.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"
#include "testbed/ScopedEnv.h"
#include "testbed/TempDir.h"

namespace bedrune {
namespace {

using ::testing::HasSubstr;
using testing::LogScope;

// Checked while compiling: if Logger stops meeting the Logging concept, this file no longer
// builds.
static_assert(Logging<Logger>);

class Widget : public Loggable<Widget> {
public:
    static constexpr std::string_view kTypeName = "Widget";
};

// One row of the line-form table: the main bundle's info, the call that logs, and the whole file
// expected afterwards.
struct LineCase {
    const char* name;
    platform::InfoDictionary info;
    std::function<void()> logIt;
    std::optional<std::string> expected;  // absent: no file at all
};

const platform::InfoDictionary kNamed{{"CFBundleName", "Tavrin"}};

TEST(LoggerTest, WritesTypeBundleNameAndMessageInEachLineForm) {
    const std::vector<LineCase> cases{
        {"type and message", kNamed, [] { Widget::log("hello"); }, "[T Tavrin] [Widget]: hello\n"},
        {"no bundle name keeps the blank", {}, [] { Widget::log("hello"); }, "[T ] [Widget]: hello\n"},
        {"instance form", kNamed, [] { Widget().log("hi"); }, "[T Tavrin] [Widget]: hi\n"},
        {"empty message", kNamed, [] { Widget::log(""); }, "[T Tavrin] [Widget]: \n"},
        {"described value", kNamed, [] { Widget::log(std::optional<int>(5)); },
         "[T Tavrin] [Widget]: Optional(5)\n"},
        {"blank item has no prefix", kNamed, [] { Logger::log(" \t\n "); }, " \t\n \n"},
        {"two items, two lines", kNamed, [] { Logger::log("a", 2); }, "[T Tavrin] a\n[T Tavrin] 2\n"},
        {"no items, nothing", kNamed, [] { Logger::log(); }, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The scope is built inside the loop, so a row starts with its own bundle, an empty home
        // and a reset logger; the flag has to be set again after that reset.
        LogScope scope(row.info);
        Logger::makeLogging(true);
        row.logIt();
        // Compares optionals: a missing file gives no value, which differs from the empty string
        // of a file that exists but holds nothing.
        EXPECT_EQ(scope.log(), row.expected);
    }
}

TEST(LoggerTest, TimeIsNowInUtc) {
    LogScope scope;
    Logger::makeLogging(true);
    // Cut to whole seconds because the log has no finer time. Without it, a start at 12:00:05.7
    // would count as later than the line's 12:00:05 and the check below would fail.
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    {
        // Tokyo is nine hours ahead of UTC, so a line stamped with local time would fall well
        // outside the span from before to after. tzset() makes the C library take up the changed
        // TZ.
        testbed::ScopedEnv zone{{"TZ", "Asia/Tokyo"}};
        ::tzset();
        Widget::log("now");
    }
    ::tzset();
    const auto after = std::chrono::system_clock::now();
    const auto text = testing::readFile(scope.logFile()).value_or("");
    std::tm written{};
    ASSERT_NE(::strptime(text.c_str(), "[%Y-%m-%d %H:%M:%S +0000 ", &written), nullptr) << text;
    // timegm() reads the fields as UTC; mktime() would apply the local zone and shift the result.
    const auto at = std::chrono::system_clock::from_time_t(::timegm(&written));
    EXPECT_GE(at, before);
    EXPECT_LE(at, after);
}

// One row of the size-limit table: the file starts with sizeBefore bytes of 'a', then the lines
// are logged in order.
struct SizeCase {
    const char* name;
    std::int64_t limit;
    std::size_t sizeBefore;
    std::vector<std::string> lines;
    std::string expected;
};

// The size is judged before a line is written, not after. With limit 100 and 95 bytes in the file,
// 95 is not over, so the 37-byte line for "x" is appended and the file grows to 132; the line for
// "y" then finds 132 over 100, and the file is emptied before it is written. A limit of 0 leaves
// an empty file alone, since 0 is not over 0.
TEST(LoggerTest, EmptiesTheFileOnlyOnceItIsOverTheLimit) {
    const std::string lineX = "[T Tavrin] x\n";
    const std::string lineY = "[T Tavrin] y\n";
    const std::vector<SizeCase> cases{
        {"size equal to the limit is kept", 100, 100, {"x"}, std::string(100, 'a') + lineX},
        {"one byte more is emptied first", 100, 101, {"x"}, lineX},
        {"the crossing line is kept", 100, 95, {"x"}, std::string(95, 'a') + lineX},
        {"the line after the crossing one starts afresh", 100, 95, {"x", "y"}, lineY},
        {"a negative limit keeps only the last line", -1, 50, {"x", "y"}, lineY},
        {"a limit of 0 on an empty file keeps the line", 0, 0, {"x"}, lineX},
        {"a limit of 0 keeps only the last line", 0, 5, {"x", "y"}, lineY},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        LogScope scope;
        Logger::makeLogging(true);
        Logger::changeFileSizeLimit(row.limit);
        // Replaces whatever the file held, so its size before the first logged line is exactly
        // sizeBefore.
        testing::writeFile(scope.logFile(), std::string(row.sizeBefore, 'a'));
        for (const auto& line : row.lines) Logger::log(line);
        EXPECT_EQ(scope.log(), row.expected);
    }
}

TEST(LoggerTest, WritesNothingWithoutTheFlagButCleansAnyway) {
    LogScope scope;
    Widget::log("lost");
    EXPECT_FALSE(std::filesystem::exists(scope.logFile()));

    testing::writeFile(scope.logFile(), "old lines\n");
    // Cleaning does not depend on the flag: it is still off here, and the old lines go all the
    // same.
    Logger::clean();
    EXPECT_EQ(scope.log(), "");

    Logger::makeLogging(true);
    // Clearing the defaults drops the stored flag, which turns logging off again; the file stays
    // as empty as clean() left it.
    Logger::clearDefaults();
    Widget::log("lost again");
    EXPECT_EQ(scope.log(), "");
}

TEST(LoggerTest, CleanMakesAMissingFileEmpty) {
    LogScope scope;
    Logger::clean();
    // An empty string, unlike an absent value, proves that the file now exists.
    EXPECT_EQ(scope.log(), "");
}

// Observes the stored flag itself, so that a write which changes nothing would show up as an extra
// entry in the list.
TEST(LoggerTest, StoresTheFlagOnlyWhenItChanges) {
    LogScope scope;
    const auto defaults = platform::UserDefaults::standard();
    const auto queue = platform::DispatchQueue::serial("flag-changes");
    std::vector<std::optional<bool>> changes;
    auto token = defaults->addObserver(
        std::string(Logger::kShouldUseLoggerKey), queue,
        [&](const std::optional<platform::DefaultsValue>& value) {
            // Records a removed key as an empty optional, and a stored value that is not a bool as
            // false.
            changes.push_back(value ? value->getIf<bool>() != nullptr && *value->getIf<bool>()
                                    : std::optional<bool>());
        });
    // A missing key already means off, so switching off must not store anything; the next check
    // looks for the key itself.
    Logger::makeLogging(false);
    EXPECT_FALSE(defaults->objectForKey(Logger::kShouldUseLoggerKey).has_value());
    Logger::makeLogging(true);
    Logger::makeLogging(true);
    Logger::makeLogging(false);
    Logger::clearDefaults();
    // The observer runs on this serial queue, so an empty block run with sync() returns after the
    // notifications queued before it. Without it, changes could be compared while entries were
    // still arriving.
    queue->sync([] {});
    // Five calls leave three entries: the first true, the false, and the removal by
    // clearDefaults(). The leading false and the repeated true add none.
    EXPECT_EQ(changes, (std::vector<std::optional<bool>>{true, false, std::nullopt}));
}

TEST(LoggerTest, KeepsTheFilePrivate) {
    LogScope scope;
    Logger::makeLogging(true);
    Widget::log("private");
    struct stat file {};
    ASSERT_EQ(::stat(scope.logFile().c_str(), &file), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat(scope.documents().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(LoggerTest, NarrowsAWiderExistingFile) {
    LogScope scope;
    Logger::makeLogging(true);
    testing::writeFile(scope.logFile(), "");
    // The mode is set outright because the one a new file gets depends on the umask of the
    // process, which may already be narrow.
    ASSERT_EQ(::chmod(scope.logFile().c_str(), 0644), 0);
    Widget::log("private");
    struct stat file {};
    ASSERT_EQ(::stat(scope.logFile().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

// What stands in the log file's place when logging starts, and what must become of it.
struct ForeignLogFileCase {
    // make puts the foreign object at the log's path; keptAside tells whether the same kind of
    // object is found at the path it was moved to.
    const char* name;
    std::function<void(const std::filesystem::path& logFile)> make;
    std::function<bool(const std::filesystem::path& setAside)> keptAside;
};

// Whatever is not a regular file must be moved to the log's path plus ".corrupt", reported once on
// standard error, and replaced by a regular file that takes the lines.
TEST(LoggerTest, NeverWritesThroughALinkOrIntoAnythingButARegularFile) {
    const std::vector<ForeignLogFileCase> cases{
        {"symbolic link",
         [](const std::filesystem::path& file) {
             testing::writeFile(file.parent_path() / "target", "someone else's");
             // Wider than the mode the logger gives its own file, so that a chmod through the link
             // would be seen as a change to 0600.
             ASSERT_EQ(::chmod((file.parent_path() / "target").c_str(), 0644), 0);
             std::filesystem::create_symlink(file.parent_path() / "target", file);
         },
         [](const std::filesystem::path& aside) { return std::filesystem::is_symlink(aside); }},
        // Opening a FIFO for writing blocks until a reader comes: the logger must not wait.
        {"FIFO", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         [](const std::filesystem::path& aside) { return std::filesystem::is_fifo(aside); }},
        {"folder", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
         [](const std::filesystem::path& aside) { return std::filesystem::is_directory(aside); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        LogScope scope;
        Logger::makeLogging(true);
        Logger::clean();  // makes the folder
        // clean() also leaves an empty log file, and neither a link nor a FIFO can be made at a
        // path that is taken.
        std::filesystem::remove(scope.logFile());
        row.make(scope.logFile());

        ::testing::internal::CaptureStderr();
        // Two lines, because only the first meets the foreign object: the second finds the new
        // regular file and must not report again, which is why the report has a single line break.
        Widget::log("first");
        Widget::log("second");
        const std::string report = ::testing::internal::GetCapturedStderr();

        const std::filesystem::path aside = scope.logFile().string() + ".corrupt";
        EXPECT_TRUE(row.keptAside(aside));
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
        EXPECT_THAT(report, HasSubstr(aside.string()));
        EXPECT_EQ(scope.log(), "[T Tavrin] [Widget]: first\n[T Tavrin] [Widget]: second\n");
        EXPECT_FALSE(std::filesystem::is_symlink(scope.logFile()));
        // Just the symbolic link row makes a target; its text and mode must both be as they were.
        if (std::filesystem::exists(scope.documents() / "target")) {
            EXPECT_EQ(testing::readFile(scope.documents() / "target"), "someone else's");
            struct stat target {};
            ASSERT_EQ(::stat((scope.documents() / "target").c_str(), &target), 0);
            EXPECT_EQ(target.st_mode & 0777, 0644u);
        }
    }
}

TEST(LoggerTest, ChangedFileNameTakesLaterLines) {
    LogScope scope;
    Logger::makeLogging(true);
    Widget::log("first");
    Logger::changeFileName("other.log");
    Widget::log("second");
    // other.log already holds "second", so with a limit of 0 it is over the limit and is emptied
    // before "third" is written. That is why "second" is not expected below.
    Logger::changeFileSizeLimit(0);
    Widget::log("third");

    EXPECT_EQ(scope.log(), "[T Tavrin] [Widget]: first\n");
    const auto other = scope.documents() / "other.log";
    EXPECT_EQ(Logger::shared()->filePath(), other);
    EXPECT_EQ(testing::withoutTimes(testing::readFile(other).value_or("")), "[T Tavrin] [Widget]: third\n");
    // Cleaning follows the changed name too: the file under the first name keeps its line.
    Logger::clean();
    EXPECT_EQ(testing::readFile(other), "");
    EXPECT_EQ(scope.log(), "[T Tavrin] [Widget]: first\n");
}

TEST(LoggerTest, WithoutADocumentsFolderNothingIsWritten) {
    LogScope scope;
    // A file where the folder should be: the folder cannot be made.
    testing::writeFile(scope.documents(), "not a folder");
    // Resets once more after the reset in LogScope, so that the logger starts out with the
    // folder's place already taken.
    Logger::resetForTesting();
    Logger::makeLogging(true);
    Widget::log("nowhere");
    Logger::clean();
    EXPECT_FALSE(Logger::shared()->filePath().has_value());
    EXPECT_EQ(testing::readFile(scope.documents()), "not a folder");
}

TEST(LoggerDeathTest, FatalStopLandsInTheLog) {
    // The death test's child runs this body again; it takes the parent's folder from the
    // environment so that the parent can read what the child logged.
    std::optional<testbed::TempDir> own;
    // The parent finds no variable, makes a temporary folder and publishes its path; a child that
    // runs the body again finds the variable and uses that same folder. The folder object is
    // declared outside the branch so that it lives to the end of the test.
    std::string root;
    if (const char* inherited = std::getenv("BEDRUNE_FATAL_TEST_ROOT")) {
        root = inherited;
    } else {
        root = own.emplace().path().string();
    }
    // Settings and documents both lie under root, so the flag and the log file are kept out of the
    // user's real home.
    testbed::ScopedEnv env{{"BEDRUNE_FATAL_TEST_ROOT", root},
                           {"XDG_CONFIG_HOME", root + "/config"},
                           {"XDG_DOCUMENTS_DIR", root + "/documents"}};
    Logger::resetForTesting();
    Logger::makeLogging(true);
    // The statement runs in a child process, and the pattern is matched against the child's
    // standard error. Nothing logged there is in the parent's memory, so the file has to be read.
    EXPECT_DEATH(platform::fatal("the queue is gone"), "the queue is gone");
    const auto log = testing::readFile(root + "/documents/" + std::string(Logger::kInitialFileName));
    // Matches from the end of the prefix on, since the time in front of it varies.
    EXPECT_THAT(log.value_or(""), HasSubstr("] Fatal error: the queue is gone\n"));
    // Runs while the environment still points at the temporary folder; on return env is destroyed
    // before own.
    Logger::resetForTesting();
}

}  // namespace
}  // namespace bedrune
