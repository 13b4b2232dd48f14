/*
 * Checks which handed-over files may replace the kept domain file, and what is left on disk and in
 * the log afterwards. Each case first saves a good file, so a refusal can be told from a
 * replacement by the contents that remain.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tessary/VPNFileManager.h"
#include "testbed/Files.h"
#include "testbed/LogCapture.h"
#include "testbed/ScopedHome.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// 1,048,576 bytes.
constexpr std::size_t kMiB = 1 << 20;

void writeFile(const fs::path& file, const std::string& contents) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
}

enum class Kind { file, link, folder, missing };

struct DomainFileCase {
    const char* name;
    const char* fileName;
    Kind kind;
    std::size_t size;
    // Whether saveDomainFile must accept the file; if not, the earlier contents must survive.
    bool kept;
};

void PrintTo(const DomainFileCase& value, std::ostream* out) { *out << value.name; }

// Exactly 1 MiB is still accepted and 2 MiB is not. The extension is matched with its letter case,
// so new.MORVIK is refused.
const DomainFileCase kDomainFileCases[] = {
    {"MorvikFile", "new.morvik", Kind::file, 11, true},
    {"ExactlyOneMebibyte", "full.morvik", Kind::file, kMiB, true},
    {"OtherExtension", "notes.txt", Kind::file, 11, false},
    {"UpperCaseExtension", "new.MORVIK", Kind::file, 11, false},
    {"SymbolicLink", "link.morvik", Kind::link, 11, false},
    {"TwoMebibytes", "big.morvik", Kind::file, 2 * kMiB, false},
    {"Folder", "folder.morvik", Kind::folder, 0, false},
    {"Missing", "missing.morvik", Kind::missing, 0, false},
};

// Makes the case's file in the folder and gives its path.
fs::path make(const DomainFileCase& handed, const fs::path& folder) {
    const fs::path path = folder / handed.fileName;
    switch (handed.kind) {
        case Kind::file:
            writeFile(path, std::string(handed.size, 'd'));
            break;
        case Kind::link:
            // The target would be accepted by itself, so a refusal can only be due to the link.
            writeFile(folder / "target.morvik", std::string(handed.size, 'd'));
            fs::create_symlink(folder / "target.morvik", path);
            break;
        case Kind::folder:
            fs::create_directory(path);
            break;
        case Kind::missing:
            break;
    }
    return path;
}

class DomainFileTest : public ::testing::TestWithParam<DomainFileCase> {
protected:
    // The kept copy has a fixed name, whatever the handed file is called.
    fs::path keptFile() const { return home_.dataHome() / "tavrin" / "domain.morvik"; }

    testbed::ScopedHome home_;
};

TEST_P(DomainFileTest, OnlyASmallRegularMorvikFileReplacesTheKeptOne) {
    const fs::path folder = home_.root() / "handed";
    fs::create_directory(folder);
    // These are 11 bytes, as many as in the small cases, so only the contents tell old from new.
    writeFile(folder / "old.morvik", "old domains");
    ASSERT_TRUE(VPNFileManager::saveDomainFile(folder / "old.morvik"));

    const fs::path handed = make(GetParam(), folder);
    const bool kept = VPNFileManager::saveDomainFile(handed);
    EXPECT_EQ(kept, GetParam().kept);

    EXPECT_EQ(testbed::readFile(keptFile()), GetParam().kept ? testbed::readFile(handed) : "old domains");
    EXPECT_EQ(testbed::permissionsOf(keptFile()), 0600);
    // Nothing else is left in the folder, no temporary file either.
    EXPECT_EQ(std::distance(fs::directory_iterator(keptFile().parent_path()), fs::directory_iterator()), 1);
}

// Uses the parameterised fixture without a parameter, so it must not call GetParam.
TEST_F(DomainFileTest, AFileNameFromOutsideIsLoggedEscaped) {
    // Has to exist before the save, or the line would not be captured.
    testbed::LogCapture log;
    const fs::path folder = home_.root() / "handed";
    fs::create_directory(folder);
    // Written out raw, the line break would make the rest of the name look like a log entry of its
    // own.
    const fs::path handed = folder / "new\n[VPNFileManager]: forged.morvik";
    writeFile(handed, "domains");
    ASSERT_TRUE(VPNFileManager::saveDomainFile(handed));
    const auto lines = log.lines("forged");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("new\\u{0A}[VPNFileManager]: forged.morvik as domain.morvik")) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Files, DomainFileTest, ::testing::ValuesIn(kDomainFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessary
