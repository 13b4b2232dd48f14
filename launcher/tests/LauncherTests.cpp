#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QUuid>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppDelegate.h"
#include "ClientCandidates.h"
#include "platform/desktop/DistributedNotificationCenter.h"
#include "tavrin/Constants.h"
#include "testbed/ChildProcess.h"
#include "testbed/Files.h"
#include "testbed/PrivateBus.h"
#include "testbed/TempDir.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kBound = std::chrono::seconds(20);
constexpr auto kLauncherName = "com.tavrin.Startel";
const std::string kMainName(tavrin::Constants::mainAppBundleID);

// How the stand-in found itself started: its first record line.
struct StandInRecord {
    pid_t pid = 0;
    pid_t session = 0;
    int arguments = -1;
    bool ownedClientName = false;
    bool launcherNameOwned = false;
};

// A scratch bin/ with copies of the launcher and (when asked) the stand-in as "tavrin", a private
// session bus, and this process as the reaper of the stand-in once the launcher has left it.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        auto started = testbed::PrivateBus::start(folder_.path(), testbed::PrivateBus::Type::session);
        ASSERT_TRUE(started) << started.error();
        bus_ = std::move(*started);
        fs::create_directory(bin_);
        fs::copy_file(TAVRIN_STARTEL, bin_ / "startel");
    }
    void TearDown() override {
        std::ofstream(bin_ / "standin.end").close();
        if (auto record = standInRecord()) {
            reap(record->pid);
        }
        testbed_desktop::drainUi();
        for (const auto& name : connections_) QDBusConnection::disconnectFromBus(name);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    void placeStandIn(const std::string& action) {
        fs::copy_file(TAVRIN_STARTEL_STANDIN, bin_ / "tavrin");
        std::ofstream(bin_ / "standin.do") << action << "\n";
    }

    QDBusConnection connect() {
        // A fresh name gives a connection of its own, where a reused one would return the existing
        // connection. TearDown closes them by these names.
        connections_.push_back(QUuid::createUuid().toString());
        auto connection =
            QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), connections_.back());
        EXPECT_TRUE(connection.isConnected());
        return connection;
    }

    // Qt's D-Bus thread can still be running when the launcher returns from main, and its private
    // part is then reported as leaked. The suppression that recognises it needs whole stacks, which
    // a program this small can afford on every allocation.
    static std::string fullyUnwoundLeakOptions() {
        const char* options = std::getenv("LSAN_OPTIONS");
        return "LSAN_OPTIONS=" + std::string(options ? options : "") + ":fast_unwind_on_malloc=0";
    }

    // The launcher with its output and errors in files, which outlive it.
    testbed::ChildProcess startLauncher(const std::string& busAddress, std::vector<std::string> options = {}) {
        const int output = ::open((folder_.path() / "launcher.out").c_str(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int errors = ::open((folder_.path() / "launcher.err").c_str(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        auto launcher = testbed::ChildProcess::spawn(
            {.arguments = [&] {
                 // The program's path goes in front as argv[0], so the options start at argv[1].
                 options.insert(options.begin(), (bin_ / "startel").string());
                 return options;
             }(),
             .environment = testbed::environmentWith({"DBUS_SESSION_BUS_ADDRESS=" + busAddress,
                                                      fullyUnwoundLeakOptions()}),
             .standardOutput = output,
             .standardError = errors});
        ::close(output);
        ::close(errors);
        EXPECT_TRUE(launcher) << launcher.error();
        return std::move(*launcher);
    }
    // The launcher's exit status once it ended within the bound; absent while it still runs.
    std::optional<int> ended(testbed::ChildProcess& launcher, std::chrono::milliseconds bound = kBound) {
        // The exit is polled for first, so wait() is reached only once the process has ended and
        // cannot exceed the bound.
        if (!testbed_desktop::waitForUi([&] { return launcher.hasExited(); }, bound)) return std::nullopt;
        return launcher.wait();
    }

    // What the launcher wrote to its standard error, for a failure's message.
    std::string launcherErrors() const {
        return "launcher's errors:\n" + testbed::readFile(folder_.path() / "launcher.err").value_or("");
    }

    std::optional<StandInRecord> standInRecord() const {
        auto text = testbed::readFile(bin_ / "standin.record");
        if (!text || text->empty()) return std::nullopt;
        std::istringstream in(*text);
        StandInRecord record;
        std::string word;
        in >> word >> record.pid >> word >> record.session >> word >> record.arguments >> word >>
            record.ownedClientName >> word >> record.launcherNameOwned;
        return record;
    }
    // Matches a whole line after the first one: the newline in front keeps the opening "pid" line
    // from matching, and "write ok" is not found inside a longer line.
    bool recorded(const std::string& line) const {
        auto text = testbed::readFile(bin_ / "standin.record");
        return text && text->find("\n" + line + "\n") != std::string::npos;
    }

    static void reap(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        int status = 0;
        // With WNOHANG, 0 means still running. The pid once reaped, or -1 when it is no child of
        // this process, ends the loop; after the bound it gives up without killing.
        while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    testbed::TempDir folder_;
    // Initialised from folder_, so it has to stay declared after it.
    const fs::path bin_ = folder_.path() / "bin";
    std::unique_ptr<testbed::PrivateBus> bus_;
    std::vector<QString> connections_;
};

// One start of the launcher: what surrounds it, and what must have come of it.
struct LaunchCase {
    const char* name;
    const char* standIn;     // what the stand-in does; empty: there is none
    const char* heldByTest;  // a bus name a test connection owns first, or empty
    bool busDisabled;
    int exitStatus;
    bool standInRuns;
};

// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const LaunchCase& each, std::ostream* out) { *out << each.name; }

class LauncherCases : public Launcher, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LauncherCases, StartsTheClientOnlyWhenItShouldAndEnds) {
    const LaunchCase& each = GetParam();
    if (*each.standIn != '\0') placeStandIn(each.standIn);
    QDBusConnection test = connect();
    if (*each.heldByTest != '\0') {
        // Taken before the launcher starts, so that it meets a name already owned.
        ASSERT_TRUE(test.registerService(each.heldByTest));
    }

    // D-Bus knows no transport called "disabled", so connecting to this address fails at once and
    // no other bus is reached.
    auto launcher = startLauncher(each.busDisabled ? "disabled:" : bus_->address());
    // Without a bus the launcher ends while the stand-in still runs (it waits for its end file).
    EXPECT_EQ(ended(launcher), each.exitStatus) << launcherErrors();
    if (!each.standInRuns) {
        EXPECT_FALSE(standInRecord());
        return;
    }
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return standInRecord().has_value(); }, kBound));
    auto record = standInRecord();
    EXPECT_EQ(record->arguments, 0);
    // A process whose session equals its pid leads a session of its own, apart from the
    // launcher's.
    EXPECT_EQ(record->session, record->pid);
    EXPECT_EQ(record->ownedClientName, !each.busDisabled);
    EXPECT_EQ(record->launcherNameOwned, !each.busDisabled);
}

INSTANTIATE_TEST_SUITE_P(
    Startel, LauncherCases,
    ::testing::Values(LaunchCase{"ClientAlreadyRunning", "post", "com.tavrin.macos.direct", false, 0, false},
                      LaunchCase{"ClientPostsItsTermination", "post", "", false, 0, true},
                      LaunchCase{"ClientEndsWithoutPosting", "exit", "", false, 0, true},
                      LaunchCase{"AnotherLauncherWaits", "post", kLauncherName, false, 0, false},
                      LaunchCase{"NoBusStartsTheClientAndEndsAtOnce", "post", "", true, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Launcher, HelpAndVersionAnswerAndStartNothing) {
    placeStandIn("post");
    const struct {
        const char* option;
        std::regex output;
    } cases[] = {{"--help", std::regex("Usage: startel\n(.|\n)*--version(.|\n)*")},
                 {"-h", std::regex("Usage: startel\n(.|\n)*")},
                 {"--version", std::regex(R"(startel \d+\.\d+\.\d+ \(build [1-9]\d*\)\n)")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // The output file is appended to, and regex_match has to cover all of it, so text from the
        // previous option would fail the match.
        std::filesystem::remove(folder_.path() / "launcher.out");
        auto launcher = startLauncher(bus_->address(), {c.option});
        EXPECT_EQ(ended(launcher), 0) << launcherErrors();
        const auto output = testbed::readFile(folder_.path() / "launcher.out").value_or("");
        EXPECT_TRUE(std::regex_match(output, c.output)) << output;
        EXPECT_FALSE(standInRecord());
    }
}

// Run on candidates the test gives, so that no client installed on the machine takes part.
TEST_F(Launcher, WithoutAClientEndsWithOneLineNamingEachPath) {
    const std::vector<fs::path> candidates{bin_ / "tavrin", folder_.path() / "installed" / "tavrin"};
    std::optional<int> status;
    // The status has to be set before applicationDidFinishLaunching() returns, as no event loop
    // runs between that call and the check.
    const auto delegate =
        startel::AppDelegate::create(connect(), candidates, [&](int code) { status = code; });
    ::testing::internal::CaptureStderr();
    delegate->applicationDidFinishLaunching();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    std::istringstream lines(errors);
    int launcherLines = 0;
    for (std::string line; std::getline(lines, line);) {
        // Lines without the launcher's prefix, such as a library's warnings, are not counted.
        if (line.starts_with("startel: ")) {
            ++launcherLines;
            for (const auto& candidate : candidates) {
                EXPECT_NE(line.find(candidate.string()), std::string::npos) << line;
            }
        }
    }
    EXPECT_EQ(launcherLines, 1) << errors;
}

// What the program gives the launcher: the client beside it first, then the installed one, once.
TEST(LauncherCandidates, BesideTheLauncherFirstThenTheInstalledClientOnce) {
    // With "/usr/bin/startel" the neighbour and the installed client are the same path, which must
    // appear once. An empty path has no neighbour and leaves the installed client alone.
    const struct {
        const char* self;
        std::vector<fs::path> candidates;
    } cases[] = {{"/opt/tavrin/bin/startel", {"/opt/tavrin/bin/tavrin", "/usr/bin/tavrin"}},
                 {"/usr/bin/startel", {"/usr/bin/tavrin"}},
                 {"", {"/usr/bin/tavrin"}}};
    for (const auto& c : cases) {
        EXPECT_EQ(startel::clientCandidates(c.self, "/usr/bin"), c.candidates) << c.self;
    }
}

TEST_F(Launcher, HearsOnlyTheClientsOwnTerminationPost) {
    placeStandIn("post-other");
    QDBusConnection stranger = connect();
    auto launcher = startLauncher(bus_->address());
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return recorded("posted-other"); }, kBound));
    // Name and object equal those of the genuine post; just the sending connection differs.
    ASSERT_TRUE(platform::DistributedNotificationCenter(stranger).post("terminationNotification", kMainName));
    // Neither the client's post of another object nor the stranger's post ends it.
    EXPECT_EQ(ended(launcher, std::chrono::milliseconds(500)), std::nullopt);
    std::ofstream(bin_ / "standin.post").close();
    EXPECT_EQ(ended(launcher), 0);
}

TEST_F(Launcher, TheClientWritesToItsOutputAfterTheLauncherEnded) {
    placeStandIn("write");
    auto launcher = startLauncher("disabled:");
    ASSERT_EQ(ended(launcher), 0);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return standInRecord().has_value(); }, kBound));
    // Made only after the launcher has ended, so the write meets an output whose first holder is
    // gone.
    std::ofstream(bin_ / "standin.write").close();
    // Waiting for either outcome lets a broken pipe fail the next check at once instead of using
    // up the bound.
    ASSERT_TRUE(testbed_desktop::waitForUi(
        [&] { return recorded("write ok") || recorded("write Broken pipe"); }, kBound));
    EXPECT_TRUE(recorded("write ok"));
    // Equality also shows that the launcher itself wrote nothing to its output.
    EXPECT_EQ(testbed::readFile(folder_.path() / "launcher.out"), "written after the launcher\n");
}

}  // namespace
