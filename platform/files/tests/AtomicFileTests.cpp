/*
 * Runs writeFileAtomically in real temporary folders and checks bytes, mode, replacement and
 * failure. Every test also lists the folder, since a temporary left behind would show up there.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/files/FileDescriptor.h"
#include "testbed/Files.h"
#include "testbed/TempDir.h"

namespace {

// Dot names are listed as well, so a leftover ".data.json.XXXXXX" would be seen. A set, because
// the iterator promises no order.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

using testbed::bytesOf;

TEST(AtomicFileTest, WritesExactlyTheBytesWithTheModeWhateverTheUmask) {
    // 3 MiB and 7 bytes, so that a lost tail shows.
    std::vector<std::uint8_t> large(3 * 1024 * 1024 + 7);
    // `i * 31` alone repeats every 256 bytes; adding `i / 251` shifts the pattern, so that a chunk
    // written twice or in the wrong place does not match.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    const struct {
        std::vector<std::uint8_t> contents;
        std::optional<mode_t> mode;  // absent: the default
        mode_t umask;
        platform::Durability durability = platform::Durability::powerLoss;
    } cases[] = {
        {{}, std::nullopt, 0},
        {{0, 1, 0, 0xff, '\n', 0}, std::nullopt, 0},
        {large, std::nullopt, 0},
        {bytesOf("shared"), 0644, 077},
        {large, 0600, 0, platform::Durability::programCrash},
    };
    for (const auto& c : cases) {
        testbed::TempDir dir;
        const auto file = dir.path() / "data.json";
        // The umask belongs to the whole process, so it is changed for the call alone and put back
        // before an assertion can leave the test. Under 077 a file created with 0644 would end up
        // as 0600; the case expects 0644.
        const mode_t previousUmask = ::umask(c.umask);
        // Without a mode the call leaves out both arguments, so the defaults themselves are tested
        // and the case's `durability` is not used.
        auto written = c.mode ? platform::writeFileAtomically(file, c.contents, *c.mode, c.durability)
                              : platform::writeFileAtomically(file, c.contents);
        ::umask(previousUmask);
        ASSERT_TRUE(written.has_value()) << written.error().description();
        const std::string expected(c.contents.begin(), c.contents.end());
        EXPECT_EQ(testbed::readFile(file), expected) << c.contents.size() << " bytes";
        EXPECT_EQ(testbed::permissionsOf(file), c.mode.value_or(0600));
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"data.json"});
    }
}

TEST(AtomicFileTest, ReplacesAnExistingFileWholeAndLeavesOpenReadersTheOldOne) {
    testbed::TempDir dir;
    const auto file = dir.path() / "suite.json";
    std::ofstream(file) << "an older and much longer content";
    ::chmod(file.c_str(), 0644);
    // Opened before the replacement: the descriptor stays with the old file, which lives on
    // without a name until it is closed.
    platform::FileDescriptor reader(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(reader.get(), 0);

    ASSERT_TRUE(platform::writeFileAtomically(file, std::string_view("new")).has_value());

    EXPECT_EQ(testbed::readFile(file), "new");
    // The old file's 0644 is not carried over; the new one has the default mode.
    EXPECT_EQ(testbed::permissionsOf(file), 0600u);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"suite.json"});
    // A reader that opened the old file still reads it whole: it was replaced, not rewritten.
    char buffer[64] = {};
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(::pread(reader.get(), buffer, sizeof buffer, 0))),
              "an older and much longer content");
}

TEST(AtomicFileTest, AFailedWriteLeavesWhatWasThereAndNoTemporary) {
    testbed::TempDir dir;
    // A folder where the file should be: it cannot be renamed over, and stays as it is.
    const auto occupied = dir.path() / "occupied";
    std::filesystem::create_directory(occupied);
    std::ofstream(occupied / "kept") << "kept";
    // The two cases fail at different steps. With a missing folder the temporary cannot even be
    // created; with a folder in the file's place everything is written and only the rename fails,
    // so the temporary has to be removed again.
    const struct {
        std::filesystem::path file;
        int error;
    } cases[] = {
        {dir.path() / "missing" / "file", ENOENT},
        {occupied, EISDIR},
    };
    for (const auto durability : {platform::Durability::powerLoss, platform::Durability::programCrash}) {
        for (const auto& c : cases) {
            auto written = platform::writeFileAtomically(c.file, std::string_view("lost"), 0600, durability);
            ASSERT_FALSE(written.has_value()) << c.file;
            EXPECT_TRUE(written.error().is(platform::kPOSIXErrorDomain, c.error))
                << c.file << ": " << written.error().description();
            // For the first case this also shows that the missing folder was not created.
            EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"occupied"}) << c.file;
            EXPECT_EQ(namesIn(occupied), std::set<std::string>{"kept"});
            EXPECT_EQ(testbed::readFile(occupied / "kept"), "kept");
        }
    }
}

}  // namespace
