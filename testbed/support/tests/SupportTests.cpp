/*
 * Tests the scoped helpers that change the process's environment or the disk and undo it when they
 * are destroyed. Each test makes its changes in an inner block and checks the restored state after
 * that block ends. The environment is shared by the whole process, so variables a test sets itself
 * are unset again at its end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testbed/Files.h"
#include "testbed/ScopedEnv.h"
#include "testbed/ScopedHome.h"
#include "testbed/TempDir.h"

namespace {

// Copies the value, since a later setenv or unsetenv may invalidate getenv's pointer. An unset
// variable gives nullopt, which stays distinct from one set to an empty string.
std::optional<std::string> environment(const char* name) {
    const char* value = ::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ScopedEnvTest, RestoresSetAndUnsetVariablesAsTheyWere) {
    ::setenv("TAVRIN_TEST_SET", "before", 1);
    ::unsetenv("TAVRIN_TEST_UNSET");
    {
        testbed::ScopedEnv env{{"TAVRIN_TEST_SET", std::nullopt}, {"TAVRIN_TEST_UNSET", "now"}};
        // A second change of the same variable must not replace the remembered original.
        env.set("TAVRIN_TEST_SET", "changed");
        env.set("TAVRIN_TEST_UNSET", "again");
        EXPECT_EQ(environment("TAVRIN_TEST_SET"), "changed");
        EXPECT_EQ(environment("TAVRIN_TEST_UNSET"), "again");
    }
    // The value from before the scope returns, not the nullopt or "changed" given within it.
    EXPECT_EQ(environment("TAVRIN_TEST_SET"), "before");
    EXPECT_EQ(environment("TAVRIN_TEST_UNSET"), std::nullopt);
    ::unsetenv("TAVRIN_TEST_SET");
}

TEST(TempDirTest, PrivateAndRemovedEvenWhenATestLockedAFolder) {
    std::filesystem::path path;
    {
        testbed::TempDir dir;
        // Kept outside the block, because the folder must be looked for after its owner is gone.
        path = dir.path();
        EXPECT_EQ(testbed::permissionsOf(path), 0700u);
        std::filesystem::create_directories(path / "locked" / "inner");
        // The temporary stream closes at the end of this statement, so the file is written before
        // its parent folder loses write permission. Mode 0500 then keeps an ordinary user from
        // deleting "inner" until the permission is given back.
        std::ofstream(path / "locked" / "inner" / "file") << "data";
        ::chmod((path / "locked").c_str(), 0500);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ScopedHomeTest, PointsEveryFolderIntoItsRootAndRestores) {
    // Held as optionals, so a variable that was unset at the start must be unset again afterwards.
    const auto home = environment("HOME");
    const auto config = environment("XDG_CONFIG_HOME");
    ::setenv("XDG_DOCUMENTS_DIR", "/documents", 1);
    {
        testbed::ScopedHome scoped;
        EXPECT_EQ(environment("HOME"), scoped.home().string());
        EXPECT_EQ(environment("XDG_CONFIG_HOME"), scoped.configHome().string());
        EXPECT_EQ(environment("XDG_DATA_HOME"), scoped.dataHome().string());
        EXPECT_EQ(environment("XDG_CACHE_HOME"), scoped.cacheHome().string());
        EXPECT_EQ(environment("XDG_RUNTIME_DIR"), scoped.runtimeDir().string());
        // Given a value before the scope, so this shows that the helper removes it rather than
        // finding it absent.
        EXPECT_EQ(environment("XDG_DOCUMENTS_DIR"), std::nullopt);
        EXPECT_EQ(testbed::permissionsOf(scoped.home()), 0700u);
        EXPECT_EQ(testbed::permissionsOf(scoped.runtimeDir()), 0700u);
    }
    EXPECT_EQ(environment("HOME"), home);
    EXPECT_EQ(environment("XDG_CONFIG_HOME"), config);
    EXPECT_EQ(environment("XDG_DOCUMENTS_DIR"), "/documents");
    ::unsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace
