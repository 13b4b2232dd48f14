/*
 * Checks that preferences written through one object are seen at once by another over the same
 * standard defaults store, and that the mode controller logs each switch. The preference tests
 * write with one of two fixture objects and read with the other, or go to the store itself to see
 * what a key really holds.
 */
#include <gtest/gtest.h>

#include "facetta/ApplicationModeController.h"
#include "facetta/ApplicationPreferences.h"
#include "platform/defaults/UserDefaults.h"
#include "testbed/LogCapture.h"
#include "testbed/ScopedHome.h"

namespace {

using facetta::ApplicationPreferences;

class ApplicationPreferencesTest : public ::testing::Test {
protected:
    // The body runs after home and both preference objects are built, and the destructor body runs
    // before they go, so both resets happen while home is in force.
    ApplicationPreferencesTest() { platform::UserDefaults::resetForTesting(); }
    ~ApplicationPreferencesTest() override { platform::UserDefaults::resetForTesting(); }

    testbed::ScopedHome home;
    ApplicationPreferences first;
    ApplicationPreferences second;
};

TEST_F(ApplicationPreferencesTest, FreshStoreReadsDefaults) {
    EXPECT_FALSE(first.isOnboardingPresented());
    EXPECT_EQ(first.oldVersion(), std::nullopt);
    EXPECT_FALSE(first.isMainShown());
    EXPECT_FALSE(first.isApplicationScreenShown());
    EXPECT_EQ(first.updateSkippedVersion(), "");
}

TEST_F(ApplicationPreferencesTest, InstancesShareWritesAtOnceAndTheScreenFlagIsTheMainFlag) {
    first.setIsApplicationScreenShown(true);
    EXPECT_TRUE(second.isMainShown());
    second.setIsMainShown(false);
    EXPECT_FALSE(first.isApplicationScreenShown());
    // Read through the interface, the flag must agree with the value written through the other
    // object.
    const facetta::ApplicationScreenConditionable& conditionable = first;
    second.setIsMainShown(true);
    EXPECT_TRUE(conditionable.isApplicationScreenShown());

    first.setIsOnboardingPresented(true);
    first.setOldVersion("4.2.0");
    first.setUpdateSkippedVersion("5.0.1");
    EXPECT_TRUE(second.isOnboardingPresented());
    EXPECT_EQ(second.oldVersion(), std::optional<std::string>("4.2.0"));
    EXPECT_EQ(platform::UserDefaults::standard()->stringForKey("updateSkippedVersion"),
              std::optional<std::string>("5.0.1"));
    // An empty string reads back like a key that was never written, as FreshStoreReadsDefaults
    // shows.
    second.setUpdateSkippedVersion("");
    EXPECT_EQ(first.updateSkippedVersion(), "");
}

TEST_F(ApplicationPreferencesTest, ValuesOfAnotherKindReadAsNothingAndNoVersionRemovesTheKey) {
    const auto defaults = platform::UserDefaults::standard();
    // A number is not converted to a flag: 1.5 must read as false, not as true.
    defaults->set("mainShown", platform::DefaultsValue(1.5));
    defaults->set("oldVersion", platform::DefaultsValue(true));
    EXPECT_FALSE(first.isMainShown());
    EXPECT_EQ(first.oldVersion(), std::nullopt);

    first.setOldVersion("4.2.0");
    first.setOldVersion(std::nullopt);
    // oldVersion() also gives nullopt for a value of another kind, so only the raw lookup proves
    // the key is gone.
    EXPECT_FALSE(defaults->objectForKey("oldVersion").has_value());
}

TEST(ApplicationModeControllerTests, EachSwitchLeavesItsLineEveryTime) {
    testbed::ScopedHome home;
    testbed::LogCapture log;
    facetta::ApplicationModeController controller;
    controller.makeAccessory();
    controller.makeAccessory();
    controller.makeRegular();
    // Two calls in a row give two lines: a repeated switch is logged again, not skipped.
    EXPECT_EQ(log.lines("[ApplicationModeController]: Make Assessory").size(), 2u);
    EXPECT_EQ(log.lines("[ApplicationModeController]: Make Regular").size(), 1u);
}

}  // namespace
