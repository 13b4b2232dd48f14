/*
 * Installs, replaces and removes the helper under a folder used as its root, by running the real
 * program and by going through the client library. The fixture gives each test a namespace and
 * adopts the daemons that an installation leaves running, so that they can be stopped by pid file
 * and reaped. The tests cover both ways to install, with a daemon started directly and with
 * systemd units, the latter against a recorded systemctl. They then check file modes,
 * configuration, versions and what a removal leaves behind.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "HelperInstance.h"
#include "helper/HelperCommunicator.h"
#include "helper/protocol/HelperInfoMarker.h"
#include "helpertool/Installer.h"
#include "testbed/Files.h"
#include "testbed/Recorder.h"
#include "testbed/RunProgram.h"
#include "testbed/WaitFor.h"

namespace {

using helpertool::testing::readText;
using helpertool::testing::TrustedFolder;

// Golden texts hold @ROOT@ where a path begins, since the root differs from run to run. The 6 is
// the length of that mark. The search starts over after each replacement, so the root itself must
// not contain the mark.
std::string withRoot(std::string text, const std::filesystem::path& root) {
    for (auto at = text.find("@ROOT@"); at != std::string::npos; at = text.find("@ROOT@")) {
        text.replace(at, 6, root.string());
    }
    return text;
}

// A file that cannot be examined gives 0, so a missing file fails the comparison with an expected
// mode.
mode_t modeOf(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A copy of the built helper whose marker says `version` (as long as the built one's).
std::filesystem::path copyWithVersion(const std::filesystem::path& folder, const std::string& version) {
    std::string bytes = *testbed::readFile(TAVRIN_HELPER_PROGRAM);
    const std::string marker = "TAVRIN_HELPER_INFO{\"CFBundleVersion\":\"";
    // Searches for the marker with the built version and its closing characters, because the
    // prefix alone could also match elsewhere in the program. The version starts right after the
    // prefix. If nothing is found the copy stays as built, so a caller should read its version
    // back.
    const auto at = bytes.find(marker + *helper::protocol::readHelperVersion(TAVRIN_HELPER_PROGRAM) + "\"}");
    if (at != std::string::npos) bytes.replace(at + marker.size(), version.size(), version);
    const auto copy = folder / "tavrin-helper";
    std::ofstream(copy, std::ios::binary) << bytes;
    ::chmod(copy.c_str(), 0755);
    return copy;
}

// Daemons the installer starts become this process's children (it is their subreaper); each is
// stopped by its pid file and reaped.
class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A daemon whose parent exits is handed to the nearest subreaper above it. Without this it
        // would go to another process, and the waitpid calls here could not see it.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        // The installed helper runs in a namespace of its own: nothing of it reaches the machine's firewall.
        auto space = testbed::NetworkNamespace::create("e10i");
        ASSERT_TRUE(space.has_value()) << space.error();
        space_ = std::move(*space);
    }

    // The helper program with these arguments, inside the test's namespace.
    std::expected<testbed::ProgramResult, std::string> helperProgram(std::vector<std::string> arguments) {
        // Puts the namespace command in front: remove becomes ip netns exec, the namespace's name,
        // the program, remove.
        arguments.insert(arguments.begin(), {"ip", "netns", "exec", space_->name(), TAVRIN_HELPER_PROGRAM});
        return testbed::runProgram(arguments);
    }
    void TearDown() override {
        // Comes first because the daemon has to be reaped while its files and namespace still
        // exist; both members are destroyed after TearDown.
        stopDaemon();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    void stopDaemon() {
        const auto text = readText(root_.path() / "run/tavrin-helper/tavrin-helper.pid");
        // Text without a number gives 0. The check below is needed because kill treats 0 and
        // negative numbers as groups of processes, and 1 is init.
        const pid_t pid = static_cast<pid_t>(std::atoi(text.c_str()));
        if (pid <= 1) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // waitpid gives 0 while the daemon runs, its pid once it is reaped, and -1 if it is no
        // child of this process, so the last two both end the loop. After ten seconds SIGKILL
        // makes sure that the blocking wait returns.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The root and socket path are those of the installation under test. There is no elevator, so
    // this client suits asking for the state and removal, while the replacement test builds its
    // own.
    std::shared_ptr<helper::HelperCommunicator> client(const std::filesystem::path& copy) {
        return helper::HelperCommunicator::create(
            "com.tavrin.macos.helper", {.socketPath = root_.path() / "run/tavrin-helper/helper.sock",
                                        .helperCopy = copy,
                                        .root = root_.path(),
                                        .createElevator = nullptr});
    }

    std::optional<bedrune::ComparisonResult> state(helper::HelperCommunicator& communicator) {
        testbed::Recorder<std::optional<bedrune::ComparisonResult>> states;
        // The answer comes through a callback, so it is recorded and waited for before it is read.
        // An empty optional means that no helper state could be obtained, as after a removal.
        communicator.obtainHelperState([&states](auto value) { states.record(value); });
        EXPECT_TRUE(states.waitForCount(1));
        return states.values().front();
    }

    // Members are destroyed in reverse order, so the namespace goes before the folder.
    TrustedFolder root_;
    std::unique_ptr<testbed::NetworkNamespace> space_;
};

TEST_F(InstallerTest, DirectInstallationRunsAHelperThatAClientFinds) {
    // With --root the program, configuration and state land under the test's folder instead of the
    // machine's own.
    const auto installed = helperProgram({"install", "--uid", "65534", "--client-exe",
                                                "/usr/bin/tavrin", "--root", root_.path().string()});
    ASSERT_TRUE(installed.has_value());
    ASSERT_EQ(installed->exitStatus, 0) << installed->output;
    const auto program = root_.path() / "usr/local/libexec/tavrin-helper/tavrin-helper";
    EXPECT_EQ(modeOf(program), 0755u);
    EXPECT_EQ(modeOf(root_.path() / "etc/tavrin-helper/helper.conf"), 0644u);
    EXPECT_EQ(modeOf(root_.path() / "var/lib/tavrin-helper"), 0700u);
    const auto config = readText(root_.path() / "etc/tavrin-helper/helper.conf");
    EXPECT_NE(config.find("allowed_uid=65534\n"), std::string::npos);
    EXPECT_NE(config.find("client_exe=/usr/bin/tavrin\n"), std::string::npos);

    // The built program is both what was installed and what the client compares with, so the
    // versions are the same.
    const auto communicator = client(TAVRIN_HELPER_PROGRAM);
    EXPECT_EQ(state(*communicator), bedrune::ComparisonResult::orderedSame);

    // Removal through the client: the helper removes itself, and nothing is left.
    testbed::Recorder<bool> removed;
    communicator->uninstall([&removed](bool value) { removed.record(value); });
    ASSERT_TRUE(removed.waitForCount(1));
    EXPECT_TRUE(removed.values()[0]);
    // If the pid file is still there, this waits for the helper's end before the folders are
    // checked; if it is gone, it returns at once.
    stopDaemon();
    EXPECT_FALSE(std::filesystem::exists(program));
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "etc/tavrin-helper"));
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "var/lib/tavrin-helper"));
    EXPECT_EQ(state(*communicator), std::nullopt);
}

// Without systemd the installation waits for its daemon to serve: one that ends first fails it
// at once with its own reason, and nothing of it stays running.
TEST_F(InstallerTest, ADaemonThatCannotServeFailsTheInstallationSayingWhy) {
    const auto runFolder = root_.path() / "run/tavrin-helper";
    std::filesystem::create_directories(runFolder);
    // Gives the run folder to another user before the installation, which the daemon must refuse.
    // The chown needs root.
    ASSERT_EQ(::chown(runFolder.c_str(), 65534, 65534), 0);
    const auto installed = helperProgram(
        {"install", "--uid", "65534", "--client-exe", "/usr/bin/tavrin", "--root", root_.path().string()});
    ASSERT_TRUE(installed.has_value());
    EXPECT_NE(installed->exitStatus, 0);
    // The text comes from the daemon's own check, so finding it in the installer's output shows
    // that the reason was passed on.
    EXPECT_NE(installed->output.find(runFolder.string() + " must be root's"), std::string::npos)
        << installed->output;
    // The daemon is this process's child now (it is their subreaper): once it has ended and is
    // reaped, none is left. One still running would keep answering 0.
    EXPECT_TRUE(testbed::waitFor([] {
        pid_t reaped = 0;
        // Reaps every child that has already ended. What stops the loop tells the rest: 0 means
        // that a child still runs, and -1 that there are no children left.
        while ((reaped = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        return reaped == -1;
    })) << "a helper is left running";
}

TEST_F(InstallerTest, NewerCopyComparesAscendingAndReplacesTheHelper) {
    const auto installed = helperProgram({"install", "--uid", "65534", "--client-exe",
                                                "/usr/bin/tavrin", "--root", root_.path().string()});
    ASSERT_TRUE(installed.has_value() && installed->exitStatus == 0);
    const TrustedFolder bundle;
    const auto builtVersion = *helper::protocol::readHelperVersion(TAVRIN_HELPER_PROGRAM);
    const std::string newer(builtVersion.size(), '9');
    const auto copy = copyWithVersion(bundle.path(), newer);
    // Makes sure that the copy's marker was really changed; otherwise the comparison below would
    // see two equal versions.
    ASSERT_EQ(helper::protocol::readHelperVersion(copy), newer);

    // Differs from client() by its elevator, which install() is given here to carry out the
    // replacement.
    const auto communicator = helper::HelperCommunicator::create(
        "com.tavrin.macos.helper", {.socketPath = root_.path() / "run/tavrin-helper/helper.sock",
                                    .helperCopy = copy,
                                    .root = root_.path(),
                                    .createElevator = [] {
                                        return std::expected<std::shared_ptr<helper::Elevator>,
                                                             helper::HelperAuthorizationError>(
                                            helper::makeDirectElevator());
                                    }});
    // Ascending means that the installed version is lower than the copy's.
    EXPECT_EQ(state(*communicator), bedrune::ComparisonResult::orderedAscending);
    testbed::Recorder<bool> done;
    communicator->install([&done](bool value) { done.record(value); });
    ASSERT_TRUE(done.waitForCount(1, std::chrono::seconds(30)));
    EXPECT_TRUE(done.values()[0]);
    EXPECT_EQ(helper::protocol::readHelperVersion(root_.path() / "usr/local/libexec/tavrin-helper/tavrin-helper"),
              newer);
    // The same client is asked again and must now see the new version from the running helper, not
    // just from the file checked above.
    EXPECT_EQ(state(*communicator), bedrune::ComparisonResult::orderedSame);
}

TEST_F(InstallerTest, UnitsMatchTheirGoldenTextAndPassSystemdAnalyze) {
    helpertool::Paths paths;
    paths.root = root_.path();
    const auto socketUnit = helpertool::socketUnitText(paths);
    const auto serviceUnit = helpertool::serviceUnitText(paths);
    EXPECT_EQ(socketUnit, withRoot(readText(std::filesystem::path(TAVRIN_HELPERTOOL_GOLDEN) / "tavrin-helper.socket"),
                                   root_.path()));
    EXPECT_EQ(serviceUnit, withRoot(readText(std::filesystem::path(TAVRIN_HELPERTOOL_GOLDEN) / "tavrin-helper.service"),
                                    root_.path()));
    // The program is put in place before the check because systemd-analyze also complains about a
    // service whose command does not exist. With --man=no it does not look for manual pages.
    std::filesystem::create_directories(paths.programFolder());
    std::filesystem::copy_file(TAVRIN_HELPER_PROGRAM, paths.program());
    std::filesystem::create_directories(paths.unitFolder());
    std::ofstream(paths.socketUnit()) << socketUnit;
    std::ofstream(paths.serviceUnit()) << serviceUnit;
    const auto verified = testbed::runProgram(
        {"systemd-analyze", "verify", "--man=no", paths.socketUnit().string(), paths.serviceUnit().string()});
    ASSERT_TRUE(verified.has_value()) << verified.error();
    EXPECT_EQ(verified->exitStatus, 0) << verified->output;
}

TEST_F(InstallerTest, WithSystemdTheUnitsAreWrittenAndEnabled) {
    // A systemctl that records its arguments stands in for the real one.
    const auto record = root_.path() / "systemctl.calls";
    const auto systemctl = root_.path() / "systemctl";
    // Writes one line per call with the arguments joined by spaces, and appends, so the order of
    // the calls can be checked.
    std::ofstream(systemctl) << "#!/bin/sh\necho \"$@\" >> " << record.string() << "\n";
    ::chmod(systemctl.c_str(), 0755);
    // The presence of /run/systemd/system is the usual sign of a system booted with systemd, here
    // placed under the test's root.
    std::filesystem::create_directories(root_.path() / "run/systemd/system");
    std::filesystem::create_directories(root_.path() / "etc/tavrin-helper");
    // Folders that were there before the installation stay after its removal.
    std::filesystem::create_directories(root_.path() / "var/lib");
    // The configuration exists before the installation and points to the recorder. The
    // installation has to read it and keep this line.
    std::ofstream(root_.path() / "etc/tavrin-helper/helper.conf") << "systemctl=" << systemctl.string() << "\n";

    const auto installed = helperProgram({"install", "--uid", "1000", "--client-exe",
                                                "/usr/bin/tavrin", "--root", root_.path().string()});
    ASSERT_TRUE(installed.has_value());
    ASSERT_EQ(installed->exitStatus, 0) << installed->output;
    EXPECT_EQ(modeOf(root_.path() / "etc/systemd/system/tavrin-helper.socket"), 0644u);
    // Compared as a whole because the order matters: systemd must reread the unit files before the
    // socket is enabled. try-restart acts only on a service that is already running.
    EXPECT_EQ(readText(record), "daemon-reload\nenable --now tavrin-helper.socket\ntry-restart tavrin-helper.service\n");
    const auto config = readText(root_.path() / "etc/tavrin-helper/helper.conf");
    // The line from before and the new uid must both be there, so the installation adds to the
    // configuration and does not replace it.
    EXPECT_NE(config.find("systemctl=" + systemctl.string()), std::string::npos);
    EXPECT_NE(config.find("allowed_uid=1000"), std::string::npos);

    const auto removed = helperProgram({"remove", "--root", root_.path().string()});
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->exitStatus, 0) << removed->output;
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "etc/systemd/system/tavrin-helper.socket"));
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "usr/local/libexec/tavrin-helper/tavrin-helper"));
    // Searched rather than compared, since the record still begins with the installation's three
    // calls.
    EXPECT_NE(readText(record).find("disable tavrin-helper.socket\n"), std::string::npos);
    // What the installation made around its own folders goes too; what was there stays.
    for (const char* made : {"usr", "etc/systemd", "var/lib/tavrin-helper", "etc/tavrin-helper"})
        EXPECT_FALSE(std::filesystem::exists(root_.path() / made)) << made;
    // etc stays although two folders in it went. etc/tavrin-helper went even though the test had
    // made it beforehand, because it is the helper's own folder.
    for (const char* kept : {"var/lib", "run/systemd/system", "etc"})
        EXPECT_TRUE(std::filesystem::is_directory(root_.path() / kept)) << kept;
}

}  // namespace
