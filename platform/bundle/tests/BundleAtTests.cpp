/*
 * Checks `Bundle::at` against real folders written for each test. The parameterized test covers
 * folders that open, with and without an information file, and compares the resulting dictionary,
 * resource path and one lookup. The last test covers folders that must fail and the exact error
 * domain and code of each.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "platform/bundle/Bundle.h"
#include "testbed/TempDir.h"

namespace {

using platform::Bundle;

// One information file and the dictionary that must come from it.
struct InfoFileCase {
    const char* name;
    std::optional<std::string> infoFile;  // absent: no Info.json at all
    platform::InfoDictionary expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const InfoFileCase& c, std::ostream* out) { *out << c.name; }

class BundleAtInfoTest : public ::testing::TestWithParam<InfoFileCase> {};

TEST_P(BundleAtInfoTest, ReadsTheTextValuesOfInfoJson) {
    testbed::TempDir folder;
    if (GetParam().infoFile) {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the bundle reads the file.
        std::ofstream(folder.path() / "Info.json") << *GetParam().infoFile;
    }
    std::ofstream(folder.path() / "root.der") << "bytes";

    auto bundle = Bundle::at(folder.path());
    // Stops the test on failure, because the lines below dereference the result.
    ASSERT_TRUE(bundle.has_value()) << bundle.error().description();
    EXPECT_EQ((*bundle)->infoDictionary(), GetParam().expected);
    EXPECT_EQ((*bundle)->resourcePath(), folder.path());
    EXPECT_EQ((*bundle)->path("root", "der"), folder.path() / "root.der");
}

INSTANTIATE_TEST_SUITE_P(
    InfoFiles, BundleAtInfoTest,
    ::testing::Values(
        InfoFileCase{"NoInfoFile", std::nullopt, {}},
        InfoFileCase{"TextValues",
                     R"({"CFBundleName": "Certificates", "CFBundleIdentifier": "com.tavrin.certificates"})",
                     {{"CFBundleName", "Certificates"}, {"CFBundleIdentifier", "com.tavrin.certificates"}}},
        InfoFileCase{"OtherValuesAreNotText",
                     R"({"CFBundleName": "Lib", "CFBundleVersion": 3, "Flag": true, "Nothing": null})",
                     {{"CFBundleName", "Lib"}}}),
    [](const auto& info) { return info.param.name; });

// The first two cases fail in the `stat` checks, before any information file is looked for. The
// other two reach the JSON check and share one code.
TEST(BundleAtTest, FailsForWhatIsNotABundle) {
    testbed::TempDir scratch;
    std::ofstream(scratch.path() / "file") << "x";
    std::filesystem::create_directory(scratch.path() / "corrupt");
    // Cut off after the colon, so the text does not parse.
    std::ofstream(scratch.path() / "corrupt" / "Info.json") << R"({"CFBundleName": )";
    std::filesystem::create_directory(scratch.path() / "array");
    // Valid JSON, but an array at the top level instead of an object.
    std::ofstream(scratch.path() / "array" / "Info.json") << R"(["CFBundleName"])";

    const struct {
        std::filesystem::path folder;
        std::string domain;
        std::int64_t code;
    } cases[] = {
        {scratch.path() / "missing", "NSPOSIXErrorDomain", ENOENT},
        {scratch.path() / "file", "NSPOSIXErrorDomain", ENOTDIR},
        {scratch.path() / "corrupt", "NSCocoaErrorDomain", 3840},
        {scratch.path() / "array", "NSCocoaErrorDomain", 3840},
    };
    for (const auto& c : cases) {
        auto bundle = Bundle::at(c.folder);
        // The folder is printed because all cases share this loop and the line alone would not
        // tell which one failed.
        ASSERT_FALSE(bundle.has_value()) << c.folder;
        EXPECT_TRUE(bundle.error().is(c.domain, c.code))
            << c.folder << ": " << bundle.error().domain() << " " << bundle.error().code();
    }
}

}  // namespace
