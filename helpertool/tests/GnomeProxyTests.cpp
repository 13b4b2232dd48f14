/*
 * Runs the GNOME proxy back-end against a script in place of gsettings and checks what it writes,
 * what it puts back and as which user the tool runs. The script keeps each key in a file of its
 * own, so the desktop's settings can be read as plain files. Enabling saves the former values in
 * proxy.json, and either disabling or restoreAny() on a new back-end writes them back from there.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HelperInstance.h"
#include "RecordingEvents.h"
#include "helpertool/SystemProxy.h"

namespace {

using helpertool::testing::readText;

// The gnome back-end through the real setpriv and a gsettings that keeps its values in files and
// records who ran it: the desktop's user (65534 here, for a root caller through proxy_user), with
// that user's environment.
class GnomeProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(store_);
        // The script runs as 65534 and writes into this folder, so that user must own it. Giving a
        // folder to another user needs root; without it the assertion ends the test here.
        ASSERT_EQ(::chown(store_.c_str(), 65534, 65534), 0);
        const auto tool = folder_.path() / "gsettings";
        // A key that was never set answers with a built-in value ('auto', 'socks.example.org',
        // 9050), which plays the desktop's state before the helper came. Setting mode in
        // org.gnome.system.proxy writes the file org.gnome.system.proxy.mode, and later reads come
        // from it.
        std::ofstream(tool) << "#!/bin/sh\n"
                               "store=" << store_.string() << "\n"
                               "echo \"$(id -u) HOME=$HOME XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR BUS=$DBUS_SESSION_BUS_ADDRESS $*\" >> $store/calls\n"
                               "case \"$1\" in\n"
                               "get) if [ -e \"$store/$2.$3\" ]; then cat \"$store/$2.$3\"; else\n"
                               "       case \"$3\" in mode) echo \"'auto'\" ;; host) echo \"'socks.example.org'\" ;; port) echo 9050 ;; esac; fi ;;\n"
                               "set) echo \"$4\" > \"$store/$2.$3\" ;;\n"
                               "esac\n";
        ::chmod(tool.c_str(), 0755);
        config_.programs.emplace("gsettings", tool);
        config_.programs.emplace("setpriv", "/usr/bin/setpriv");
        config_.proxyUser = 65534;
        config_.sessionBus = "unix:path=/run/test-bus";
    }

    // Keeps the newline that the script's echo adds, hence the "\n" in the expected values.
    std::string value(const std::string& schemaKey) { return readText(store_ / schemaKey); }

    helpertool::testing::TrustedFolder folder_;
    std::filesystem::path store_ = folder_.path() / "store";
    helpertool::Paths paths_ = [this] {
        helpertool::Paths paths;
        paths.root = folder_.path() / "root";
        return paths;
    }();
    helpertool::HelperConfig config_;
    helpertool::Tools tools_{config_};
    helpertool::testing::RecordingEvents events_;
};

TEST_F(GnomeProxyTest, EnableRemembersTheDesktopsValuesAndDisableWritesThemBack) {
    const auto proxy = helpertool::makeGnomeProxy(paths_, tools_, events_);
    proxy->enable(0, 1080);
    EXPECT_EQ(value("org.gnome.system.proxy.mode"), "'manual'\n");
    EXPECT_EQ(value("org.gnome.system.proxy.socks.host"), "'127.0.0.1'\n");
    EXPECT_EQ(value("org.gnome.system.proxy.socks.port"), "1080\n");
    const auto calls = readText(store_ / "calls");
    std::istringstream lines(calls);
    // Each line begins with the uid the tool ran as, so this shows that no gsettings call was made
    // as root.
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with("65534 ")) << line;
    EXPECT_NE(calls.find("65534 HOME=/nonexistent XDG_RUNTIME_DIR=/run/user/65534 BUS=unix:path=/run/test-bus get"),
              std::string::npos)
        << calls;

    // At this point the current values are the helper's own, 'manual' and 1080. Saving them again
    // would make disable() restore those in place of the desktop's.
    proxy->enable(0, 1081);  // the first remembered values stay
    proxy->disable(0);
    EXPECT_EQ(value("org.gnome.system.proxy.mode"), "'auto'\n");
    EXPECT_EQ(value("org.gnome.system.proxy.socks.host"), "'socks.example.org'\n");
    EXPECT_EQ(value("org.gnome.system.proxy.socks.port"), "9050\n");
    // The saved file goes once its values are written back, so a later start has nothing old to
    // restore.
    EXPECT_FALSE(std::filesystem::exists(paths_.stateFolder() / "proxy.json"));
    EXPECT_TRUE(events_.sent.empty());
}

TEST_F(GnomeProxyTest, SavedValuesComeBackAtTheNextStart) {
    // The back-end is a temporary that is destroyed at the end of this statement without
    // disable(), and the saved file has to outlive it.
    helpertool::makeGnomeProxy(paths_, tools_, events_)->enable(0, 1080);
    ASSERT_TRUE(std::filesystem::exists(paths_.stateFolder() / "proxy.json"));
    // A crash: a new helper finds the saved values.
    helpertool::makeGnomeProxy(paths_, tools_, events_)->restoreAny();
    EXPECT_EQ(value("org.gnome.system.proxy.mode"), "'auto'\n");
}

TEST_F(GnomeProxyTest, RootCallerWithoutProxyUserIsRefused) {
    config_.proxyUser.reset();
    helpertool::makeGnomeProxy(paths_, tools_, events_)->enable(0, 1080);
    // The script creates the calls file on its first run, so its absence means gsettings was not
    // started at all.
    EXPECT_FALSE(std::filesystem::exists(store_ / "calls"));
    ASSERT_EQ(events_.sent.size(), 1u);
    EXPECT_NE(events_.sent[0].find("proxy_user"), std::string::npos);
}

}  // namespace
