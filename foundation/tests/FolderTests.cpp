/*
 * Checks where the application's folders lie, which of them is created on reading, and what is
 * logged about it. Each folder test works inside a LogScope, which supplies the home directory and
 * the log file that the checks look at. A last test covers the file URLs used in the log lines.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "LogTestSupport.h"
#include "bedrune/FileURL.h"
#include "bedrune/Folder.h"
#include "bedrune/Logger.h"

namespace bedrune {
namespace {

using testing::LogScope;

TEST(FolderTest, ApplicationDataDirectoryIsMadeOnceAndLoggedOnEveryRead) {
    LogScope scope;
    Logger::makeLogging(true);
    const auto expected = scope.home().dataHome() / "tavrin";

    EXPECT_EQ(Folder::applicationDataDirectory(), expected);
    struct stat folder {};
    ASSERT_EQ(::stat(expected.c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    // The mask leaves only the permission bits; 0700 gives access to the owner alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // This file must survive the second read, which shows that an existing folder is not replaced.
    testing::writeFile(expected / "kept", "data");

    EXPECT_EQ(Folder::applicationDataDirectory(), expected);
    EXPECT_EQ(testing::readFile(expected / "kept"), "data");
    const std::string line = "[T Tavrin] [Folder] Successfully create directory at path: " + fileURLString(expected) + "\n";
    EXPECT_EQ(scope.log(), line + line);
}

TEST(FolderTest, AFileInTheWayIsLoggedAndThePathStillGiven) {
    LogScope scope;
    Logger::makeLogging(true);
    const auto expected = scope.home().dataHome() / "tavrin";
    // Only the parent is made, so that a plain file can take the folder's own name.
    std::filesystem::create_directories(expected.parent_path());
    testing::writeFile(expected, "in the way");

    EXPECT_EQ(Folder::applicationDataDirectory(), expected);
    EXPECT_EQ(scope.log(), "[T Tavrin] [Folder] Cannot create directory at path: " + fileURLString(expected) + "\n");
}

TEST(FolderTest, NoBundleIdentifierGivesNoFolder) {
    // The dictionary has a name but no CFBundleIdentifier. Logging is on, yet no log file may
    // appear.
    LogScope scope(platform::InfoDictionary{{"CFBundleName", "Tavrin"}});
    Logger::makeLogging(true);
    EXPECT_FALSE(Folder::applicationDataDirectory().has_value());
    EXPECT_FALSE(std::filesystem::exists(scope.home().dataHome() / "tavrin"));
    EXPECT_FALSE(std::filesystem::exists(scope.logFile()));
}

TEST(FolderTest, DocumentsDirectoryIsNeverMade) {
    LogScope scope;
    EXPECT_EQ(Folder::documentsDirectory(), scope.documents());
    EXPECT_FALSE(std::filesystem::exists(scope.documents()));
}

// Each byte outside the allowed set becomes its own escape, so the two bytes of ü give %C3%BC.
// Slashes stay, as they separate the path's parts.
TEST(FileURLTest, EncodesWhatAURLPathCannotHold) {
    EXPECT_EQ(fileURLString("/tmp/a b/\xc3\xbc;?#%/x-y_z.~!$&'()*+,=:@"),
              "file:///tmp/a%20b/%C3%BC%3B%3F%23%25/x-y_z.~!$&'()*+,=:@");
}

}  // namespace
}  // namespace bedrune
