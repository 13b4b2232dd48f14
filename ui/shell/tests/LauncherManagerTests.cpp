/*
 * Drives the launcher manager inside the home folder of a log capture and compares what it returns
 * with the autostart file on disk and the log lines it leaves. The fixture takes both the
 * manager's program path and the log from that capture, so a manager from make() and the path from
 * entry() have to agree on the same home. Captured lines accumulate over a test, so an expected
 * count covers everything logged up to that point.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <filesystem>
#include <fstream>
#include <string>

#include "facetta/LauncherManager.h"
#include "platform/desktop/Autostart.h"
#include "testbed/LogCapture.h"

namespace {

using facetta::LauncherManager;

// No connection is opened under this name, and QDBusConnection only looks a name up, so the
// manager gets a disconnected bus.
const QDBusConnection kNoBus(QStringLiteral("no-launcher-bus"));

class LauncherManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<LauncherManager> make(bool launcherRunning = false) {
        return LauncherManager::create("Startel", log.home().root() / "bin" / "startel", launcherRunning,
                                       kNoBus);
    }
    std::filesystem::path entry() const { return platform::autostart::entryPath("com.tavrin.Startel"); }

    testbed::LogCapture log;
};

TEST_F(LauncherManagerTest, TellsWhoLaunchedTheApplication) {
    EXPECT_FALSE(make(false)->launchedByAgent());
    EXPECT_EQ(log.lines("[LauncherManager]: Application launched by user").size(), 1u);
    EXPECT_TRUE(make(true)->launchedByAgent());
    EXPECT_EQ(log.lines("[LauncherManager]: Application launched by agent").size(), 1u);
}

TEST_F(LauncherManagerTest, AddsAndRemovesTheLaunchersAutostartEntry) {
    auto manager = make();
    EXPECT_FALSE(manager->isAdded());
    EXPECT_EQ(log.lines("[LauncherManager]: No jobs found").size(), 1u);

    manager->addAgent();
    EXPECT_EQ(log.lines("[LauncherManager]: Launch agent added").size(), 1u);
    EXPECT_EQ(entry(), log.home().configHome() / "autostart" / "com.tavrin.Startel.desktop");
    EXPECT_TRUE(manager->isAdded());
    EXPECT_EQ(log.lines("[LauncherManager]: Found that launch agent: Startel is running").size(), 1u);

    manager->removeAgent();
    EXPECT_EQ(log.lines("[LauncherManager]: Launch agent removed").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_FALSE(manager->isAdded());
}

TEST_F(LauncherManagerTest, AnEntrySwitchedOffOrNotAnApplicationIsNotAdded) {
    const struct {
        const char* contents;
        const char* line;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nHidden=true\n", "Found that launch agent: Startel is disabled"},
        {"[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=false\n",
         "Found that launch agent: Startel is disabled"},
        {"Type=Application\n", "Jobs doesn`t have appropriate dictionary"},
    };
    auto manager = make();
    // An ofstream creates no folders, so the first write would fail without this.
    std::filesystem::create_directories(entry().parent_path());
    for (const auto& each : cases) {
        SCOPED_TRACE(each.contents);
        // The temporary closes at the end of the statement, so the text is written out before
        // isAdded() runs, and each opening truncates the previous case.
        std::ofstream(entry()) << each.contents;
        // The first two cases share a log line: the second starts from 1 and must reach 2.
        const auto before = log.lines(each.line).size();
        EXPECT_FALSE(manager->isAdded());
        EXPECT_EQ(log.lines(each.line).size(), before + 1);
    }
}

TEST_F(LauncherManagerTest, AnEntryThatCannotBeWrittenIsLoggedAndNotAdded) {
    std::filesystem::create_directories(log.home().configHome());
    // A plain file takes the name the folder needs, so no entry can be created beneath it.
    std::ofstream(log.home().configHome() / "autostart") << "";
    auto manager = make();
    manager->addAgent();
    EXPECT_EQ(log.lines("[LauncherManager]: Failed to add agent, soryan").size(), 1u);
    EXPECT_EQ(log.lines("[LauncherManager]: Autostart entry not written: ").size(), 1u);
    EXPECT_FALSE(manager->isAdded());
}

}  // namespace
