/*
 * Tests ensureDirectory on real temporary folders: the mode of the folders it creates, the mode of
 * those it finds, and the error when a file is in the way. The umask belongs to the whole process,
 * so a scope guard changes it only around the call under test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/xdg/EnsureDirectory.h"
#include "testbed/Files.h"
#include "testbed/TempDir.h"

namespace {

// Restores the process's umask at scope end.
class ScopedUmask {
public:
    // umask sets the new mask and returns the old one, so a single call does both.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST(EnsureDirectoryTest, CreatesMissingParentsPrivatelyWhateverTheUmask) {
    // The mask 0777 strips every bit from mkdir's mode. Each folder must get its 0700 back before
    // the next one is created in it.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0777}}) {
        testbed::TempDir dir;
        const auto leaf = dir.path() / "a" / "b" / "c";
        {
            // The guard's block ends before the checks, and it also restores the mask when the
            // assertion leaves the test early.
            ScopedUmask umask(mask);
            ASSERT_TRUE(platform::ensureDirectory(leaf).has_value()) << "umask " << mask;
        }
        for (const auto& folder : {dir.path() / "a", dir.path() / "a" / "b", leaf}) {
            EXPECT_EQ(testbed::permissionsOf(folder), 0700u) << folder << " umask " << mask;
        }
        // A second call finds everything in place.
        EXPECT_TRUE(platform::ensureDirectory(leaf).has_value());
    }
}

TEST(EnsureDirectoryTest, LeavesExistingFoldersAlone) {
    testbed::TempDir dir;
    const auto shared = dir.path() / "shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0755);
    // The trailing slash adds an empty last part to the path, which must be skipped without an
    // error.
    ASSERT_TRUE(platform::ensureDirectory(shared / "own/").has_value());
    EXPECT_EQ(testbed::permissionsOf(shared), 0755u);
    EXPECT_EQ(testbed::permissionsOf(shared / "own"), 0700u);
}

TEST(EnsureDirectoryTest, AFileInThePathIsAnError) {
    testbed::TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    // Covers the file as the last part and as a parent; in both cases the walk stops at the file
    // itself with ENOTDIR.
    for (const auto& path : {dir.path() / "file", dir.path() / "file" / "below"}) {
        auto result = platform::ensureDirectory(path);
        ASSERT_FALSE(result.has_value()) << path;
        EXPECT_TRUE(result.error().is("NSPOSIXErrorDomain", ENOTDIR)) << result.error().description();
    }
}

}  // namespace
