/*
 * Checks the values derived from the main bundle's info dictionary by putting a made-up bundle in
 * its place. The replacement lasts as long as the ScopedMainBundle object, so each test keeps it
 * in a named local while it reads the properties. Each row builds a new one and sees only its own
 * keys.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bedrune/BundleProperties.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/ScopedMainBundle.h"

namespace bedrune {
namespace {

// Keep the result in a variable: as a temporary it would be gone before the next statement reads a
// property.
platform::ScopedMainBundle withInfo(platform::InfoDictionary info) {
    return platform::ScopedMainBundle(platform::Bundle::create(std::move(info), std::nullopt));
}

// The short version loses its dots and the build follows it: 1.2 and 3 give 123. A part that is
// missing or no whole number counts as 0, so 1.2-beta with 3 gives 3, and 2.0.1 without a build
// gives 2010. In the last row the short version alone is the largest signed 64-bit number; with
// another digit it no longer fits, and the result is 0.
TEST(BundlePropertiesTest, AppVersionJoinsShortVersionAndBuild) {
    struct Case {
        std::optional<std::string> shortVersion;
        std::optional<std::string> build;
        std::int64_t expected;
    };
    const std::vector<Case> cases{
        {"1.2", "3", 123},
        {"1.2-beta", "3", 3},
        {std::nullopt, std::nullopt, 0},
        {"", "7", 7},
        {"2.0.1", std::nullopt, 2010},
        {"+1.2", "4", 124},
        {"-1", "0", -10},
        {"1.2", "x", 120},
        {"1 2", "1", 1},
        {"92233720368547758.07", "0", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.shortVersion.value_or("(none)") + " / " + row.build.value_or("(none)"));
        platform::InfoDictionary info;
        if (row.shortVersion) info.emplace("CFBundleShortVersionString", *row.shortVersion);
        if (row.build) info.emplace("CFBundleVersion", *row.build);
        const auto bundle = withInfo(info);
        EXPECT_EQ(appVersion(), row.expected);
    }
}

// With neither key the name is an empty string, not an absent value.
TEST(BundlePropertiesTest, ApplicationNamePrefersTheDisplayName) {
    struct Case {
        platform::InfoDictionary info;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{{"CFBundleDisplayName", "Shown"}, {"CFBundleName", "Named"}}, "Shown"},
        {{{"CFBundleName", "Named"}}, "Named"},
        {{}, ""},
    };
    for (const auto& row : cases) {
        const auto bundle = withInfo(row.info);
        EXPECT_EQ(applicationName(), row.expected);
    }
}

TEST(BundlePropertiesTest, TextPropertiesReadTheMainBundle) {
    {
        const auto bundle = withInfo({{"CFBundleShortVersionString", "1.2"},
                                      {"CFBundleVersion", "3"},
                                      {"CFBundleIdentifier", "com.tavrin.x"}});
        EXPECT_EQ(appMajorVersion(), "1.2");
        EXPECT_EQ(bundleVersion(), "3");
        EXPECT_EQ(appIdentifier(), "com.tavrin.x");
        EXPECT_EQ(facebookAppVersionString(), "Version: 1.2");
    }
    const auto bundle = withInfo({});
    EXPECT_EQ(appMajorVersion(), std::nullopt);
    EXPECT_EQ(appIdentifier(), std::nullopt);
    EXPECT_EQ(facebookAppVersionString(), "Version: ");
}

}  // namespace
}  // namespace bedrune
