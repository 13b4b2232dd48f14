/*
 * Checks the main bundle of this test executable and the key lookup of bundles in general. The
 * first tests read the values and resources the build gave the program and compare them with
 * macros the build also defines. The parameterized test at the end needs neither, since it makes
 * its bundles in memory with `create`.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "platform/bundle/Bundle.h"

namespace {

using platform::Bundle;

// The display name holds quotes, a non-ASCII letter and a backslash, so it shows that such
// characters arrive unchanged.
TEST(MainBundleTest, ValuesComeFromCMake) {
    auto bundle = Bundle::main();
    const platform::InfoDictionary expected{
        {"CFBundleName", "Bundle Probe"},
        {"CFBundleDisplayName", R"(Probe "Bündel" \ Name)"},
        {"CFBundleIdentifier", "com.tavrin.tests.bundle-probe"},
        {"CFBundleShortVersionString", TAVRIN_EXPECTED_SHORT_VERSION},
        {"CFBundleVersion", TAVRIN_EXPECTED_BUILD_NUMBER},
    };
    EXPECT_EQ(bundle->infoDictionary(), expected);
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(bundle->objectForInfoDictionaryKey(key), value) << key;
    }
    EXPECT_EQ(bundle->bundleIdentifier(), "com.tavrin.tests.bundle-probe");
    EXPECT_EQ(Bundle::folderName(), "tavrin");
}

TEST(MainBundleTest, ResourcesAreInShareBesideTheExecutablesFolder) {
    auto bundle = Bundle::main();
    ASSERT_TRUE(bundle->resourcePath().has_value());
    // Compares the folders themselves rather than their spelling, since the bundle derives its
    // path from the running executable's link.
    EXPECT_TRUE(std::filesystem::equivalent(*bundle->resourcePath(), TAVRIN_EXPECTED_RESOURCE_DIR));

    auto probe = bundle->path("platform-bundle-probe", "txt");
    ASSERT_TRUE(probe.has_value());
    std::ifstream stream(*probe);
    std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // Reading the text shows that the path leads to the copied file and not merely to some file of
    // that name.
    EXPECT_EQ(text, "A resource that the build copies beside the test executable.\n");
}

// Compares pointers, not contents: the second call must return the bundle the first one stored.
TEST(MainBundleTest, MainBundleIsOnePerProcess) { EXPECT_EQ(Bundle::main(), Bundle::main()); }

// The program's own values were registered before the tests began, so one more call is already the
// second. It dies in a child process, which leaves this process's main bundle as it was.
TEST(MainBundleDeathTest, SecondRegistrationIsAProgrammingError) {
    EXPECT_DEATH(Bundle::registerMainInfo({{"CFBundleName", "Again"}}), "registered twice");
}

// `expected` separates a missing key (no value) from a key whose value is empty text.
struct KeyCase {
    const char* name;
    platform::InfoDictionary info;
    std::string key;
    std::optional<std::string> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class BundleKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BundleKeyTest, AnswersOnlyKeysItHas) {
    // No resource folder is given; key lookup does not depend on one.
    auto bundle = Bundle::create(GetParam().info, std::nullopt);
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(GetParam().key), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BundleKeyTest,
    ::testing::Values(
        KeyCase{"NoNameIsAbsent", {{"CFBundleIdentifier", "a.b"}}, "CFBundleName", std::nullopt},
        KeyCase{"EmptyNameIsPresent", {{"CFBundleName", ""}}, "CFBundleName", ""},
        KeyCase{"KeysAreCaseExact", {{"CFBundleName", "X"}}, "cfbundlename", std::nullopt},
        KeyCase{"EmptyBundle", {}, "CFBundleVersion", std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
