/*
 * Checks reading a file under a size limit and moving a file out of the way, against real files in
 * a temporary directory. Each ReadCase of a table creates something at one path, and a single
 * parameterized test reads it through readFile and readFileIfPresent. The two must agree except on
 * a missing file, which is an error for the first and an empty optional for the second. The other
 * test puts a file, a link and a FIFO in turn at one path and checks where they are moved.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/ReadFile.h"
#include "platform/files/SetAside.h"
#include "testbed/Files.h"
#include "testbed/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Small, so that both sides of the limit are cheap to test: 64 bytes are read, 65 give EFBIG.
constexpr std::size_t kLimit = 64;

void writeFile(const fs::path& file, const std::string& contents) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
}

using testbed::bytesOf;

struct ReadCase {
    const char* name;
    std::function<void(const fs::path& file)> make;
    platform::FileChecks checks;
    std::optional<std::string> contents;  // absent: refused with `error`
    int error;
    // The answer expected from isForeignFile for the refusal; not looked at when contents are
    // expected.
    bool foreign;
};

// GoogleTest finds this through argument-dependent lookup, so a failing case prints its name and
// not its raw bytes.
void PrintTo(const ReadCase& value, std::ostream* out) { *out << value.name; }

// An empty file expects contents that are present but empty, unlike the nullopt of a refusal. The
// FIFO has no writer, so a plain blocking open for reading would hang the test.
const ReadCase kReadCases[] = {
    {"SmallFile", [](const fs::path& f) { writeFile(f, "settings"); }, {}, "settings", 0, false},
    {"EmptyFile", [](const fs::path& f) { writeFile(f, ""); }, {}, "", 0, false},
    {"ExactlyTheLimit",
     [](const fs::path& f) { writeFile(f, std::string(kLimit, 'x')); },
     {},
     std::string(kLimit, 'x'),
     0,
     false},
    {"TooLarge",
     [](const fs::path& f) { writeFile(f, std::string(kLimit + 1, 'x')); },
     {},
     std::nullopt,
     EFBIG,
     false},
    {"Missing", [](const fs::path&) {}, {}, std::nullopt, ENOENT, false},
    {"SymbolicLink",
     [](const fs::path& f) {
         // The target is a small regular file, so the refusal is due to the link and not to what
         // it points at.
         writeFile(f.parent_path() / "target", "elsewhere");
         fs::create_symlink(f.parent_path() / "target", f);
     },
     {},
     std::nullopt,
     ELOOP,
     true},
    {"SymbolicLinkWhereLinksAreFollowed",
     [](const fs::path& f) {
         writeFile(f.parent_path() / "target", "elsewhere");
         fs::create_symlink(f.parent_path() / "target", f);
     },
     {.followLinks = true, .ownedByUser = false},
     "elsewhere",
     0,
     false},
    {"Fifo",
     [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
     {},
     std::nullopt,
     EINVAL,
     true},
    {"Folder", [](const fs::path& f) { fs::create_directory(f); }, {}, std::nullopt, EISDIR, true},
};

class ReadFileTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadFileTest, ReadsOnlyABoundedRegularFileOfOurOwnAndNeverBlocks) {
    testbed::TempDir dir;
    const fs::path file = dir.path() / "suite.json";
    GetParam().make(file);

    auto contents = platform::readFile(file, kLimit, GetParam().checks);
    auto ifPresent = platform::readFileIfPresent(file, kLimit, GetParam().checks);
    if (GetParam().contents) {
        ASSERT_TRUE(contents.has_value()) << contents.error().description();
        EXPECT_EQ(*contents, bytesOf(*GetParam().contents));
        ASSERT_TRUE(ifPresent.has_value());
        EXPECT_EQ(*ifPresent, bytesOf(*GetParam().contents));
        return;
    }
    ASSERT_FALSE(contents.has_value());
    EXPECT_TRUE(contents.error().is(platform::kPOSIXErrorDomain, GetParam().error))
        << contents.error().code() << ": " << contents.error().description();
    EXPECT_EQ(platform::isForeignFile(contents.error()), GetParam().foreign);
    // A missing file counts as success without contents here; the other refusals must come through
    // with the same code.
    if (GetParam().error == ENOENT) {
        ASSERT_TRUE(ifPresent.has_value());
        EXPECT_EQ(*ifPresent, std::nullopt);
    } else {
        ASSERT_FALSE(ifPresent.has_value());
        EXPECT_EQ(ifPresent.error().code(), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadFileTest, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetAsideTest, MovesWhatStandsThereWithoutReplacingEarlierOnesOrFollowingLinks) {
    testbed::TempDir dir;
    const fs::path file = dir.path() / "suite.json";
    writeFile(dir.path() / "target", "not ours");
    writeFile(file, "first");
    ASSERT_EQ(platform::setFileAside(file), fs::path(file.string() + ".corrupt"));
    // Works only because the call before moved the file away: create_symlink throws when the path
    // is still taken.
    fs::create_symlink(dir.path() / "target", file);
    ASSERT_EQ(platform::setFileAside(file), fs::path(file.string() + ".corrupt.1"));
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    ASSERT_EQ(platform::setFileAside(file), fs::path(file.string() + ".corrupt.2"));

    // symlink_status does not follow links, so even a dangling link left behind would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_EQ(testbed::readFile(file.string() + ".corrupt"), "first");
    EXPECT_TRUE(fs::is_symlink(file.string() + ".corrupt.1"));
    EXPECT_TRUE(fs::is_fifo(file.string() + ".corrupt.2"));
    EXPECT_EQ(testbed::readFile(dir.path() / "target"), "not ours");
    // Nothing stands at the path any more, so there is no new name to return.
    EXPECT_FALSE(platform::setFileAside(file).has_value());
}

}  // namespace
