/*
 * Checks file lookup in a bundle's resource folder: listing by type, finding one top-level file,
 * and finding one in a subfolder. The tests build the same folder of matches and near misses
 * through `ResourceFolder` and compare full paths, so a file found in the wrong place fails too.
 * The last two tests cover bundles whose folder is unset or does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/bundle/Bundle.h"
#include "testbed/TempDir.h"

namespace {

using platform::Bundle;

// A resource folder with near misses around the ".cer" type: other letter case, the type in
// the middle of a name, a folder named like a resource, a resource one level down, a hidden
// file that is only the suffix, and the bundle's own information file.
class ResourceFolder {
public:
    // No two names differ only in letter case, so the set does not collapse on a file system that
    // ignores case.
    ResourceFolder() {
        for (const char* name :
             {"c.cer", "a.cer", "Z.cer", "b.CER", "e.cer.pem", "cer", ".cer", "notes.txt", "Info.json"}) {
            write(folder_.path() / name);
        }
        // This folder passes the suffix test for "cer", so only the regular-file check keeps it
        // out of the results.
        std::filesystem::create_directory(folder_.path() / "sub.cer");
        write(folder_.path() / "sub.cer" / "d.cer");
        std::filesystem::create_directory(folder_.path() / "sub");
        write(folder_.path() / "sub" / "d.cer");
    }

    // Each call makes a new bundle that holds only the path; the files belong to this object,
    // which must outlive the lookups.
    std::shared_ptr<const Bundle> bundle() const { return Bundle::create({}, folder_.path()); }
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    static void write(const std::filesystem::path& file) { std::ofstream(file) << "{}"; }

    testbed::TempDir folder_;
};

// `expected` lists file names in the order `paths` must return them.
struct TypeCase {
    const char* name;
    std::string type;
    std::vector<std::string> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }

class PathsOfTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(PathsOfTypeTest, FindsTopLevelFilesOfTheExactTypeSortedByName) {
    ResourceFolder folder;
    std::vector<std::filesystem::path> expected;
    for (const auto& name : GetParam().expected) {
        expected.push_back(folder.path() / name);
    }
    // Vector equality is sensitive to order, so this checks the sorting along with the selection.
    EXPECT_EQ(folder.bundle()->paths(GetParam().type), expected);
}

// Sorting is by byte: "." comes before capitals and capitals before small letters, hence ".cer",
// "Z.cer", "a.cer". Likewise "c.cer" precedes "cer", as "." is below "e". The file ".cer" appears
// only for the empty type, because a bare suffix has no type.
INSTANTIATE_TEST_SUITE_P(Types, PathsOfTypeTest,
                         ::testing::Values(TypeCase{"LowerCase", "cer", {"Z.cer", "a.cer", "c.cer"}},
                                           TypeCase{"UpperCase", "CER", {"b.CER"}},
                                           TypeCase{"LastSuffixOnly", "pem", {"e.cer.pem"}},
                                           TypeCase{"NoneOfType", "crt", {}},
                                           TypeCase{"InfoFileIsNoResource", "json", {}},
                                           TypeCase{"EmptyTypeMeansEveryFile",
                                                    "",
                                                    {".cer", "Z.cer", "a.cer", "b.CER", "c.cer", "cer",
                                                     "e.cer.pem", "notes.txt"}}),
                         [](const auto& info) { return info.param.name; });

// `expected` is relative to the resource folder; no value means the lookup must find nothing.
struct ResourceCase {
    const char* name;
    std::string resource;
    std::string type;
    std::optional<std::string> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ResourceCase& c, std::ostream* out) { *out << c.name; }

class PathForResourceTest : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(PathForResourceTest, FindsOneTopLevelFile) {
    ResourceFolder folder;
    std::optional<std::filesystem::path> expected;
    if (GetParam().expected) {
        expected = folder.path() / *GetParam().expected;
    }
    EXPECT_EQ(folder.bundle()->path(GetParam().resource, GetParam().type), expected);
}

// Several misses name something that does exist: "d.cer" lies in both subfolders, "sub/d.cer" is a
// real file refused for its slash, and "sub.cer" is a folder. "a" with "CER" relies on a file
// system that tells letter case apart.
INSTANTIATE_TEST_SUITE_P(Resources, PathForResourceTest,
                         ::testing::Values(ResourceCase{"NameAndType", "a", "cer", "a.cer"},
                                           ResourceCase{"TypeCaseDiffers", "a", "CER", std::nullopt},
                                           ResourceCase{"UpperCaseType", "b", "CER", "b.CER"},
                                           ResourceCase{"TypeInTheName", "a.cer", "", "a.cer"},
                                           ResourceCase{"OnlyBelowTopLevel", "d", "cer", std::nullopt},
                                           ResourceCase{"SubfolderPath", "sub/d", "cer", std::nullopt},
                                           ResourceCase{"FolderIsNoResource", "sub", "cer", std::nullopt},
                                           ResourceCase{"InfoFileIsNoResource", "Info", "json", std::nullopt},
                                           ResourceCase{"EmptyName", "", "cer", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

// Covers the three-part lookup, including its hand-over to the two-part one when the directory is
// empty.
TEST(ResourceLookupTest, SubdirectoryLookupStaysInItsFolder) {
    ResourceFolder folder;
    const auto bundle = folder.bundle();
    struct Case {
        const char* name;
        const char* resource;
        const char* type;
        const char* directory;
        std::optional<std::string> expected;
    };
    // "../a" from "sub" would resolve to the existing "a.cer", so only the check on the parts
    // makes it find nothing. "sub/" is refused although it names the same folder as "sub".
    const Case cases[] = {
        {.name = "InSubfolder", .resource = "d", .type = "cer", .directory = "sub", .expected = "sub/d.cer"},
        {.name = "EmptyFolderIsTopLevel", .resource = "a", .type = "cer", .directory = "", .expected = "a.cer"},
        {.name = "Missing", .resource = "x", .type = "cer", .directory = "sub", .expected = std::nullopt},
        {.name = "SlashInFolder", .resource = "d", .type = "cer", .directory = "sub/", .expected = std::nullopt},
        {.name = "ParentFolder", .resource = "a", .type = "cer", .directory = "..", .expected = std::nullopt},
        {.name = "DotsInName", .resource = "../a", .type = "cer", .directory = "sub", .expected = std::nullopt},
        {.name = "DotsInType", .resource = "d", .type = "..", .directory = "sub", .expected = std::nullopt},
    };
    for (const auto& each : cases) {
        std::optional<std::filesystem::path> expected;
        if (each.expected) expected = folder.path() / *each.expected;
        // The case name is added to the message because all cases share this line.
        EXPECT_EQ(bundle->path(each.resource, each.type, each.directory), expected) << each.name;
    }
}

// With no folder set, both lookups return before touching the disk.
TEST(ResourceLookupTest, BundleWithoutResourceFolderFindsNothing) {
    auto bundle = Bundle::create({}, std::nullopt);
    EXPECT_TRUE(bundle->paths("cer").empty());
    EXPECT_EQ(bundle->path("a", "cer"), std::nullopt);
}

// Here the path is set but leads nowhere: opening the directory reports an error, so the loop
// never starts, and the single lookup fails its regular-file check.
TEST(ResourceLookupTest, MissingResourceFolderFindsNothing) {
    testbed::TempDir scratch;
    auto bundle = Bundle::create({}, scratch.path() / "missing");
    EXPECT_TRUE(bundle->paths("cer").empty());
    EXPECT_EQ(bundle->path("a", "cer"), std::nullopt);
}

}  // namespace
