/*
 * Checks the helper inside a built .deb end to end: unpack, install, be found by a client, remove.
 * The fixture unpacks the package into one scratch folder and the test installs from there into a
 * second, running the helper's commands through a network namespace. The installed daemon's pid is
 * read from its pid file into daemon_, which tells TearDown whether a process is still left to
 * stop.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "HelperInstance.h"
#include "helper/HelperCommunicator.h"
#include "testbed/Recorder.h"
#include "testbed/RunProgram.h"

namespace {

namespace fs = std::filesystem;

using helpertool::testing::readText;
using helpertool::testing::TrustedFolder;

// Takes the first .deb the directory iterator yields, in no defined order, so the folder should
// hold just one. With none it gives an empty path, which SetUp turns into a failure.
fs::path packageFile() {
    for (const auto& entry : fs::directory_iterator(TAVRIN_PACKAGE_FOLDER)) {
        if (entry.path().extension() == ".deb") return entry.path();
    }
    return {};
}

// Polls every 10 ms, and after the bound kills the process and waits for it without a limit. A pid
// that is not a child makes waitpid return -1, which ends the loop at once.
void reapWithin(pid_t pid, std::chrono::seconds bound) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The package's files under one root-owned scratch folder, a helper installation under another;
// the daemon the installer starts becomes this process's child (its subreaper) and is reaped.
class PackagedHelper : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the install: an orphan goes to the nearest subreaper above it, and
        // waitpid works on children only.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        auto space = testbed::NetworkNamespace::create("e28p");
        ASSERT_TRUE(space.has_value()) << space.error();
        space_ = std::move(*space);
        const fs::path deb = packageFile();
        ASSERT_FALSE(deb.empty()) << "no package in " << TAVRIN_PACKAGE_FOLDER;
        const auto extracted =
            testbed::runProgram({"dpkg-deb", "-x", deb.string(), package_.path().string()});
        ASSERT_TRUE(extracted && extracted->exitStatus == 0)
            << (extracted ? extracted->output : extracted.error());
    }
    void TearDown() override {
        // atoi gives 0 for unreadable text, and kill would take 0 as this whole process group and
        // 1 as init, so neither is signalled.
        if (daemon_ > 1) {
            ::kill(daemon_, SIGTERM);
            reapWithin(daemon_, std::chrono::seconds(10));
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // relative_path drops the leading slash, since appending an absolute path would replace the
    // folder: a prefix of /usr becomes usr below package_.
    fs::path helper() const {
        return package_.path() / fs::path(TAVRIN_PACKAGE_PREFIX).relative_path() /
               "libexec/tavrin/tavrin-helper";
    }

    std::expected<testbed::ProgramResult, std::string> inNamespace(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"ip", "netns", "exec", space_->name(), helper().string()});
        return testbed::runProgram(arguments);
    }

    TrustedFolder package_;
    TrustedFolder root_;
    std::unique_ptr<testbed::NetworkNamespace> space_;
    pid_t daemon_ = 0;
};

TEST_F(PackagedHelper, InstallsACopyThatAClientFindsTheSameAndRemovesIt) {
    const auto installed = inNamespace(
        {"install", "--uid", "65534", "--client-exe", "/usr/bin/tavrin", "--root", root_.path().string()});
    ASSERT_TRUE(installed.has_value()) << installed.error();
    ASSERT_EQ(installed->exitStatus, 0) << installed->output;
    daemon_ =
        static_cast<pid_t>(std::atoi(readText(root_.path() / "run/tavrin-helper/tavrin-helper.pid").c_str()));

    const auto communicator = helper::HelperCommunicator::create(
        "com.tavrin.macos.helper", {.socketPath = root_.path() / "run/tavrin-helper/helper.sock",
                                    .helperCopy = helper(),
                                    .root = root_.path(),
                                    .createElevator = nullptr});
    testbed::Recorder<std::optional<bedrune::ComparisonResult>> states;
    communicator->obtainHelperState([&states](auto value) { states.record(value); });
    ASSERT_TRUE(states.waitForCount(1));
    // An empty optional also fails here.
    EXPECT_EQ(states.values().front(), bedrune::ComparisonResult::orderedSame);

    const auto removed = inNamespace({"remove", "--root", root_.path().string()});
    ASSERT_TRUE(removed.has_value()) << removed.error();
    EXPECT_EQ(removed->exitStatus, 0) << removed->output;
    if (daemon_ > 1) {
        // No signal is sent first: the remove command is left to end the daemon.
        reapWithin(daemon_, std::chrono::seconds(10));
        // The pid is reaped and may be reused, so TearDown must not signal it.
        daemon_ = 0;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
        if (!entry.is_directory()) left.push_back(entry.path().string());
    }
    // Empty directories may stay. The message is evaluated on failure only, so front() is not
    // called on an empty list.
    EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
