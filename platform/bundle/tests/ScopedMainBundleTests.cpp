/*
 * Checks that `ScopedMainBundle` changes what `Bundle::main` returns for exactly its scope. The
 * tests compare bundle pointers before, during and after a scope, so an equal but newly built
 * bundle would not pass as the original.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "testbed/TempDir.h"

namespace {

using platform::Bundle;
using platform::ScopedMainBundle;

TEST(ScopedMainBundleTest, ReplacesTheMainBundleForItsScope) {
    // Reading the main bundle first makes sure one exists to be saved. Otherwise the scope would
    // save null, and the bundle after it would be a new object.
    auto original = Bundle::main();
    testbed::TempDir resources;
    std::ofstream(resources.path() / "pinned.cer") << "der";
    {
        // No name and no identifier at all, and a resource folder of the test's own.
        ScopedMainBundle scoped(Bundle::create({{"CFBundleVersion", "7"}}, resources.path()));
        auto replaced = Bundle::main();
        EXPECT_NE(replaced, original);
        // The replacement stands alone: a key it lacks is absent and is not looked up in the
        // program's own values.
        EXPECT_EQ(replaced->objectForInfoDictionaryKey("CFBundleName"), std::nullopt);
        EXPECT_EQ(replaced->bundleIdentifier(), std::nullopt);
        EXPECT_EQ(replaced->objectForInfoDictionaryKey("CFBundleVersion"), "7");
        EXPECT_EQ(replaced->paths("cer"), std::vector{resources.path() / "pinned.cer"});
    }
    EXPECT_EQ(Bundle::main(), original);
    EXPECT_EQ(Bundle::main()->objectForInfoDictionaryKey("CFBundleName"), "Bundle Probe");
}

// Each scope saves the bundle it found, so the inner one puts back `outer` and the outer one puts
// back `original`.
TEST(ScopedMainBundleTest, NestedScopesRestoreInReverseOrder) {
    auto original = Bundle::main();
    auto outer = Bundle::create({{"CFBundleName", "Outer"}}, std::nullopt);
    auto inner = Bundle::create({{"CFBundleName", "Inner"}}, std::nullopt);
    {
        ScopedMainBundle outerScope(outer);
        {
            ScopedMainBundle innerScope(inner);
            EXPECT_EQ(Bundle::main(), inner);
        }
        EXPECT_EQ(Bundle::main(), outer);
    }
    EXPECT_EQ(Bundle::main(), original);
}

// Null is refused in the constructor because `exchangeMain` would accept it as a request to
// rebuild the program's own bundle.
TEST(ScopedMainBundleDeathTest, NullReplacementIsAProgrammingError) {
    EXPECT_DEATH(ScopedMainBundle scoped(nullptr), "replacement bundle is null");
}

}  // namespace
