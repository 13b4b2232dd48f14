#include <gtest/gtest.h>

#include "platform/bundle/Bundle.h"

namespace {

// This executable's folder sets no values: it shows what every test executable gets.
TEST(DefaultBundleInfoTest, TestExecutablesAreNamedAfterTheirTarget) {
    const platform::InfoDictionary expected{
        {"CFBundleName", "platform_bundle_defaults_tests"},
        {"CFBundleDisplayName", "platform_bundle_defaults_tests"},
        {"CFBundleIdentifier", "com.tavrin.tests.platform-bundle-defaults-tests"},
        {"CFBundleShortVersionString", TAVRIN_EXPECTED_SHORT_VERSION},
        {"CFBundleVersion", TAVRIN_EXPECTED_BUILD_NUMBER},
    };
    EXPECT_EQ(platform::Bundle::main()->infoDictionary(), expected);
}

}  // namespace
