/*
 * Runs ResourceBundleLocator against folders made in a temporary directory. place() builds a
 * bundle folder under one of three roots, and roots() hands these to the locator through a
 * callback in the order main, library, program. The first root holding the folder must win, the
 * answer must be kept after one search, and a search that finds nothing must end the program.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gorvath/ResourceBundle.h"
#include "testbed/TempDir.h"

namespace gorvath {
namespace {

class BundleLookupTest : public ::testing::Test {
protected:
    std::filesystem::path root(const char* name) { return dir.path() / name; }
    // Makes the bundle under the root with one resource naming where it lies.
    void place(const char* name) {
        const auto folder = root(name) / std::string(ResourceBundleLocator::kBundleFolderName);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "where.txt") << name;
    }
    ResourceBundleRoots roots() { return {root("main"), root("library"), root("program")}; }

    testbed::TempDir dir;
};

TEST_F(BundleLookupTest, CandidatesAreTriedInOrder) {
    struct Row {
        const char* name;
        std::vector<const char*> present;
        const char* found;
    };
    const Row rows[] = {
        {.name = "main resources win over the library's", .present = {"main", "library"}, .found = "main"},
        {.name = "library's resources", .present = {"library", "program"}, .found = "library"},
        {.name = "only beside the program", .present = {"program"}, .found = "program"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The directory serves every row, so folders of the row before must go: main, left from
        // the first row, would win over the library in the second.
        std::filesystem::remove_all(root("main"));
        std::filesystem::remove_all(root("library"));
        std::filesystem::remove_all(root("program"));
        for (const char* name : row.present) place(name);
        ResourceBundleLocator locator([this] { return roots(); });
        const auto bundle = locator.bundle();
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->resourcePath(), root(row.found) / std::string(ResourceBundleLocator::kBundleFolderName));
    }
}

TEST_F(BundleLookupTest, SecondAccessDoesNotSearchAgain) {
    place("program");
    int searches = 0;
    ResourceBundleLocator locator([&] {
        ++searches;
        return roots();
    });
    const auto first = locator.bundle();
    // With the only folder gone, a second search could not give this bundle, so the equal pointer
    // below must be the kept one.
    std::filesystem::remove_all(root("program"));
    EXPECT_EQ(locator.bundle(), first);
    EXPECT_EQ(searches, 1);
}

TEST_F(BundleLookupTest, NoBundleAnywhereStopsTheProgram) {
    ResourceBundleLocator locator([this] { return roots(); });
    // The lookup runs in a child process, whose error output must match the text.
    EXPECT_DEATH(locator.bundle(), "unable to find bundle named Gorvath_Gorvath");
}

}  // namespace
}  // namespace gorvath
