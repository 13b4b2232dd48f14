/*
 * Exercises the autostart entry's life: adding it, reading its state back and removing it, each
 * test under a temporary home. One test follows a launcher path full of special characters into
 * the written file, one feeds handwritten entries to the state reader, and one makes the write
 * fail or the path unusable. entryPath() follows the current scoped home, so a ScopedHome has to
 * exist before anything else is called.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/desktop/Autostart.h"
#include "testbed/RunProgram.h"
#include "testbed/ScopedHome.h"

namespace {

namespace autostart = platform::autostart;
using autostart::EntryState;

constexpr auto kId = "com.tavrin.test.Launcher";

// Writes raw contents where state() looks, without going through add(), so that entries add()
// would not produce can be read too. The stream is a temporary, closed at the end of its
// statement, so the contents are on file before the caller reads them.
void writeEntry(const std::string& contents) {
    std::filesystem::create_directories(autostart::entryPath(kId).parent_path());
    std::ofstream(autostart::entryPath(kId)) << contents;
}

TEST(Autostart, TheWrittenEntryIsValidAndStartsThePathWithItsAwkwardCharacters) {
    testbed::ScopedHome home;
    // The folder on disk is named a"b$c`d\e%f, and the one above it has a space.
    const std::filesystem::path launcher = home.root() / "my apps" / "a\"b$c`d\\e%f" / "startel";
    ASSERT_TRUE(autostart::add(kId, "Tavrin", launcher));

    const auto file = autostart::entryPath(kId);
    EXPECT_EQ(file, home.configHome() / "autostart" / "com.tavrin.test.Launcher.desktop");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode must
    // be 0644 exactly.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    const auto validated = testbed::runProgram({"desktop-file-validate", file.string()});
    ASSERT_TRUE(validated) << validated.error();
    EXPECT_EQ(validated->exitStatus, 0) << validated->output;
    EXPECT_EQ(validated->output, "");

    std::ifstream in(file);
    const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string root = home.root().string();
    // Exec is escaped in two layers. Quoting puts a backslash before a quote, dollar, backtick or
    // backslash, then the string value doubles each backslash: a quote is written as \\" and a
    // backslash as four. A percent sign is doubled, as a single one would begin a field code.
    EXPECT_NE(contents.find("\nExec=\"" + root + "/my apps/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/startel\"\n"),
              std::string::npos)
        << contents;
    // TryExec is a plain string with no quoting or field codes, so only the backslash is doubled
    // and the percent sign stays single.
    EXPECT_NE(contents.find("\nTryExec=" + root + "/my apps/a\"b$c`d\\\\e%f/startel\n"), std::string::npos)
        << contents;
    EXPECT_EQ(autostart::state(kId), EntryState::enabled);

    ASSERT_TRUE(autostart::remove(kId));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(autostart::state(kId), EntryState::none);
    EXPECT_TRUE(autostart::remove(kId)) << "no entry is no error";
}

TEST(Autostart, ReadsWhetherTheEntryIsAnApplicationAndSwitchedOn) {
    const struct {
        const char* what;
        const char* contents;
        EntryState state;
    } cases[] = {
        {"enabled", "[Desktop Entry]\nType=Application\nExec=x\n", EntryState::enabled},
        {"hidden", "[Desktop Entry]\nType=Application\nHidden=true\n", EntryState::disabled},
        {"switched off", "# ours\n[Desktop Entry]\nType = Application\nX-GNOME-Autostart-enabled=false\n",
         EntryState::disabled},
        {"not hidden", "[Desktop Entry]\nType=Application\nHidden=false\nX-GNOME-Autostart-enabled=true\n",
         EntryState::enabled},
        {"no group", "Type=Application\n", EntryState::notApplication},
        {"a link", "[Desktop Entry]\nType=Link\n", EntryState::notApplication},
        {"another group's keys", "[Desktop Entry]\nType=Application\n[Desktop Action x]\nHidden=true\n",
         EntryState::enabled},
        {"main group not first", "[Desktop Action x]\nName=x\n[Desktop Entry]\nType=Application\n",
         EntryState::notApplication},
        {"empty", "", EntryState::notApplication},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // A new home for each row, so that no entry is left from the row before.
        testbed::ScopedHome home;
        writeEntry(each.contents);
        EXPECT_EQ(autostart::state(kId), each.state);
    }
}

TEST(Autostart, AnEntryThatCannotBeWrittenIsAnErrorAndNoEntry) {
    testbed::ScopedHome home;
    // A file where the folder belongs: even root cannot write under it.
    std::filesystem::create_directories(home.configHome());
    std::ofstream(home.configHome() / "autostart") << "";
    EXPECT_FALSE(autostart::add(kId, "Tavrin", "/usr/bin/startel"));
    // With a file in the folder's place, the state reads as none rather than as a broken entry.
    EXPECT_EQ(autostart::state(kId), EntryState::none);

    testbed::ScopedHome other;
    // In this home the folder can be made, so the refusals come from the paths themselves: one is
    // relative, and the other's newline would add a Hidden=true line to the entry.
    EXPECT_FALSE(autostart::add(kId, "Tavrin", "relative/startel"));
    EXPECT_FALSE(autostart::add(kId, "Tavrin", "/usr/bin/start\nHidden=true"));
    EXPECT_EQ(autostart::state(kId), EntryState::none);
}

}  // namespace
