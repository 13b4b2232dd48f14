/*
 * Runs the probe program as a child process and checks who handles its request. In one test this
 * process already holds the primary role on a private bus, so each child must forward its request
 * and exit with 0; in the other the child comes first, records one line and must leave on SIGTERM
 * with 42. start() points the child's data, configuration and record into folder_, where the
 * checks read them back.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QUuid>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrin/ApplicationBusObject.h"
#include "tavrin/SingleInstance.h"
#include "testbed/ChildProcess.h"
#include "testbed/PrivateBus.h"
#include "testbed/TempDir.h"
#include "testbed_desktop/WaitForUi.h"

namespace tavrin {
namespace {

// A started program is a child of the test with its own record file; it must end by itself.
class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto bus = testbed::PrivateBus::start(folder_.path(), testbed::PrivateBus::Type::session);
        ASSERT_TRUE(bus) << bus.error();
        bus_ = std::move(*bus);
    }
    void TearDown() override {
        testbed_desktop::drainUi();
        QDBusConnection::disconnectFromBus(connectionName_);
    }

    QDBusConnection connect() {
        return QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), connectionName_);
    }

    testbed::ChildProcess start(std::vector<std::string> arguments, const std::string& busAddress) {
        arguments.insert(arguments.begin(), TAVRIN_START_PROBE);
        auto child = testbed::ChildProcess::spawn(
            {.arguments = arguments,
             .environment = testbed::environmentWith({"DBUS_SESSION_BUS_ADDRESS=" + busAddress,
                                                      "XDG_DATA_HOME=" + (folder_.path() / "data").string(),
                                                      "XDG_CONFIG_HOME=" + (folder_.path() / "config").string(),
                                                      "TAVRIN_PROBE_RECORD=" + record().string()})});
        EXPECT_TRUE(child) << child.error();
        return std::move(*child);
    }

    // A sanitized program on a loaded machine takes tens of seconds to come up and go: the bounds
    // only keep a hung program from holding the test until CTest's time-out.
    static constexpr std::chrono::seconds kStartBound{60};
    static constexpr std::chrono::seconds kEndBound{30};

    // Waits with the event loop running, because the bus object that answers a forwarding child
    // lives in this process; a blocking wait would leave the child without its reply. A child
    // still running at the bound is stopped and gives nullopt, which equals no exit code, so the
    // caller's EXPECT_EQ fails.
    std::optional<int> ended(testbed::ChildProcess& child) {
        if (!testbed_desktop::waitForUi([&] { return child.hasExited(); }, kEndBound)) {
            child.stop();
            return std::nullopt;
        }
        return child.wait();
    }

    std::vector<std::string> recorded() const {
        std::vector<std::string> lines;
        std::ifstream file(record());
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }
    std::filesystem::path record() const { return folder_.path() / "record"; }
    // A clean end leaves no crash record behind.
    bool crashRecordsLeft() const {
        const auto crashes = folder_.path() / "data" / "tavrin" / "crashes";
        return std::filesystem::exists(crashes) && !std::filesystem::is_empty(crashes);
    }

    testbed::TempDir folder_;
    std::unique_ptr<testbed::PrivateBus> bus_;
    // Qt returns the existing connection when a name is used twice, so each test needs a name of
    // its own.
    const QString connectionName_ = QUuid::createUuid().toString();
};

TEST_F(ProgramStartTest, ALaterStartHandsItsRequestToTheRunningProgramAndEndsWithoutBuildingAnything) {
    std::vector<std::string> heard;
    ApplicationBusObject running;
    // Set before the claim, so no request can arrive while there is nobody to hear it.
    running.setHandlers({.activate = [&] { heard.push_back("activate"); },
                         .open =
                             [&](std::vector<std::string> uris) {
                                 for (auto& uri : uris) heard.push_back("open " + uri);
                             }});
    ASSERT_EQ(claimOrForward(connect(), running, {}), InstanceRole::primary);

    // The later start runs in this test's working folder; the running program may have another.
    const std::string here = std::filesystem::current_path().string();
    const struct {
        std::vector<std::string> arguments;
        std::string heard;
    } cases[] = {{{"tavrin://connect"}, "open tavrin://connect"},
                 {{}, "activate"},
                 {{"TAVRIN://connect"}, "open TAVRIN://connect"},
                 {{"corporate.morvik"}, "open " + here + "/corporate.morvik"},
                 {{"file:///tmp/corporate.morvik"}, "open file:///tmp/corporate.morvik"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard);
        // Emptied for each case, so the comparison also catches a request delivered twice.
        heard.clear();
        auto later = start(c.arguments, bus_->address());
        EXPECT_EQ(ended(later), 0);
        EXPECT_EQ(heard, std::vector<std::string>{c.heard});
        EXPECT_FALSE(crashRecordsLeft());
    }
    // The probe writes its record inside the callback for a first start, and a file that was never
    // made reads as no lines, so an empty result means no child got that far.
    EXPECT_TRUE(recorded().empty());
}

TEST_F(ProgramStartTest, TheFirstStartRunsTheClientAndAQuitSignalEndsItThroughTheWatcher) {
    // An empty busAddress stands for the fixture's bus. In the line, 1 counts the arguments, here
    // the one path without the program's name, and 500 is the tool tip delay the probe stores
    // before asking the style for it.
    const struct {
        const char* name;
        std::string busAddress;
        std::string line;
    } cases[] = {
        {"owns the name", "", "primary 1 watching tool tips after 500"},
        {"without a session bus", "disabled:", "unguarded 1 watching tool tips after 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The probe appends, so a line left from the case before would be read as an extra one.
        std::filesystem::remove(record());
        auto first = start({"/tmp/corporate.morvik"}, c.busAddress.empty() ? bus_->address() : c.busAddress);
        // The probe writes its line after making the watcher, so once the line is there SIGTERM
        // reaches the watcher instead of ending the process by default. The exit check spares the
        // full wait when the probe dies early.
        ASSERT_TRUE(
            testbed_desktop::waitForUi([&] { return !recorded().empty() || first.hasExited(); }, kStartBound));
        EXPECT_EQ(recorded(), std::vector<std::string>{c.line});
        ::kill(first.pid(), SIGTERM);
        EXPECT_EQ(ended(first), 42);
        EXPECT_FALSE(crashRecordsLeft());
    }
}

}  // namespace
}  // namespace tavrin
